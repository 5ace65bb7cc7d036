// Source addresses: UTF-8 paths, joined with '/'.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::ui {

// `href` resolved against the folder of `document_url`: an absolute href
// (a leading '/' or a drive letter) stands alone, a relative one is joined
// to the folder, and "." and ".." segments are folded. A '|' in the drive
// position ("C|/…", "/C|/…") reads as ':' in both; no other character
// changes, since '|' and ':' are ordinary in folder names elsewhere.
std::string resolve_url(std::string_view document_url, std::string_view href);

}  // namespace vantrel::ui
