#pragma once
// Back end: the C++ text of one translated function, its resumable body and
// its translated entry.

#include <cstdint>
#include <string>

#include "emitter/code_image.h"
#include "emitter/function_model.h"

namespace korvo::emitter {

std::string entry_name(uint32_t start);  // fn_0c010000
std::string body_name(uint32_t start);   // fn_0c010000_body
std::string variant_name(uint32_t start);  // fn_0c010000_default: the default-mode copy

// patch: a host function that the entry calls after the body, or empty.
std::string print_function(const Function& fn, const CodeImage& image, const std::string& patch);

}  // namespace korvo::emitter
