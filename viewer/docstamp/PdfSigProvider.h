// What the signing driver asks for the signature value: one provider per
// signature type.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CPdfSigProvider {
 public:
  virtual ~CPdfSigProvider() = default;
  // The signature value over data; empty on failure, with error set. info
  // may describe the value (shown to the user after success). data may be a
  // whole document: it is read where it lies.
  virtual std::vector<std::uint8_t> Sign(std::span<const std::uint8_t> data, std::string& error,
                                         std::string& info) = 0;
};
