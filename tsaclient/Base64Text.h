// Base64 text (RFC 4648 alphabet, padded, one line) of bytes.
#pragma once

#include <string>
#include <string_view>

std::string EncodeBase64(std::string_view bytes);
