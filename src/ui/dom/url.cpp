/*
 * Resolves an href by text alone, without looking at the file system. Both addresses first have a
 * drive '|' turned into ':', because has_drive recognises only ':' when it tells absolute from
 * relative. The chosen or joined path then goes through fold_segments as the last step.
 */
#include "ui/dom/url.h"

#include <vector>

namespace vantrel::ui {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "C|/x" and "/C|/x" become "C:/x"; "C:/x" stays. A bare "C|" also counts.
std::string with_drive_colon(std::string_view path) {
  size_t at = !path.empty() && path[0] == '/' ? 1 : 0;
  // The length test comes first, so short paths are never read past their end. "C|x" stays as it
  // is, since no separator follows.
  if (path.size() >= at + 2 && is_ascii_letter(path[at]) && path[at + 1] == '|' &&
      (path.size() == at + 2 || path[at + 2] == '/' || path[at + 2] == '\\'))
    return std::string(path.substr(at, 1)) + ":" + std::string(path.substr(at + 2));
  return std::string(path);
}

bool has_drive(std::string_view path) {
  return path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':' &&
         (path.size() == 2 || path[2] == '/' || path[2] == '\\');
}

// Folds "." and ".." segments; ".." never climbs above the start of the
// path (or of its drive), and leading ".." of a relative path are kept.
std::string fold_segments(const std::string& path) {
  size_t prefix = 0;
  // The prefix is copied unchanged and never split, so ".." cannot remove it: 3 characters for
  // "C:/x", 2 for "C:", 1 for "/x", 0 for a relative path.
  if (has_drive(path))
    prefix = path.size() > 2 ? 3 : 2;
  else if (!path.empty() && path[0] == '/')
    prefix = 1;
  std::vector<std::string_view> segments;
  std::string_view rest = std::string_view(path).substr(prefix);
  size_t kept_parents = 0;
  while (true) {
    size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    bool last = slash == std::string_view::npos;
    if (segment == "..") {
      // kept_parents counts the leading ".." entries, which must not be popped: "a/../../b" drops
      // "a", keeps one ".." and gives "../b".
      if (segments.size() > kept_parents)
        segments.pop_back();
      else if (prefix == 0) {
        segments.push_back(segment);
        ++kept_parents;
      }
    } else if (segment != "." && !(segment.empty() && !last)) {
      // Empty segments in the middle vanish, but a last one stays to keep the trailing slash:
      // "a//b/" gives "a/b/".
      segments.push_back(segment);
    }
    if (last) break;
    rest = rest.substr(slash + 1);
  }
  std::string out = path.substr(0, prefix);
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '/';
    out += segments[i];
  }
  return out;
}

}  // namespace

std::string resolve_url(std::string_view document_url, std::string_view href) {
  std::string target = with_drive_colon(href);
  if (!target.empty() && (target[0] == '/' || has_drive(target))) return fold_segments(target);
  std::string base = with_drive_colon(document_url);
  size_t slash = base.rfind('/');
  // "/ui/a.rml" with "../b.css" joins to "/ui/../b.css" and folds to "/b.css"; a base without a
  // slash adds nothing.
  std::string joined = slash == std::string::npos ? target : base.substr(0, slash + 1) + target;
  return fold_segments(joined);
}

}  // namespace vantrel::ui
