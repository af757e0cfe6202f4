#include "viewer/DocTools.h"

std::map<UINT, DocToolRunner> DocToolRunners() {
  std::map<UINT, DocToolRunner> runners;
  // Each tool's dialog adds its command here: runners[ID_...] = &Run...;
  return runners;
}
