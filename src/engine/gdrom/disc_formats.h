#pragma once
// The image readers behind open_disc, and the layout rule they share.

#include <memory>
#include <string>
#include <vector>

#include "engine/gdrom/disc.h"

namespace korvo::gdrom {

std::unique_ptr<Disc> open_gdi(const std::string& path, std::string& error);
std::unique_ptr<Disc> open_cue(const std::string& path, std::string& error);
std::unique_ptr<Disc> open_chd(const std::string& path, std::string& error);

// GD-ROM layout when a track starts in the high-density area, else CD layout.
uint32_t layout_disc_type(const std::vector<Track>& tracks);

}  // namespace korvo::gdrom
