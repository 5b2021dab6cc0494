#pragma once
// The system's text for an error code, as FormatMessage gives it: one or more lines, each ended by
// "\r\n". Codes without a text (the program's own among them) answer nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

std::optional<std::string> systemErrorText(uint32_t code);

// Tests replace the source of texts to reach the long and multi-line cases; an empty function
// restores the built-in texts.
using ErrorTextSource = std::function<std::optional<std::string>(uint32_t code)>;
void setErrorTextSource(ErrorTextSource source);

}  // namespace platform
