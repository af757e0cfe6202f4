/* A C program that verifies through libOvidexCommon.so and libChronet.so,
 * asks for the dialog without any GUI, then prints every Qt library its
 * process has mapped: none may be. */
#include <stdio.h>
#include <string.h>

#include "tsaclient/Chronet.h"
#include "verifier/OvidexCommon.h"

int main(void) {
  VerifyRequest request;
  memset(&request, 0, sizeof request);
  request.index = 3;
  if (Ovidex_VerifySignature(&request) != -1) return 2;
  Ovidex_RefreshTrustedStore();
  Ovidex_VerifySignatureDialog(&request);
  CHR_SetConfigURL("http://127.0.0.1:1/tsa"); /* reads the library's settings */

  FILE* maps = fopen("/proc/self/maps", "r");
  if (maps == NULL) return 2;
  char line[4096];
  int qtLibraries = 0;
  while (fgets(line, sizeof line, maps) != NULL) {
    if (strstr(line, "libQt") != NULL) {
      fputs(line, stdout);
      ++qtLibraries;
    }
  }
  fclose(maps);
  return qtLibraries == 0 ? 0 : 1;
}
