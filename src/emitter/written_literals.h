#pragma once
// Literal words that the image's own code stores to are data, not
// constants: a PC-relative load of one must read memory. A store counts
// when its block knows the address as a constant (a MOVA result or a
// folded literal).

#include "emitter/code_image.h"
#include "emitter/image_model.h"

namespace korvo::emitter {

// Adds the words the model's code stores to (at block-known addresses) to
// their segments' written_words; true when any was new.
bool mark_written_literals(const ImageModel& model, CodeImage& image);

}  // namespace korvo::emitter
