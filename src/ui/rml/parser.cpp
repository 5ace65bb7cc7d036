/*
 * Turns RML text into a tree under a `#fragment` root, repairing malformed input instead of
 * rejecting it. parse first repairs the encoding, then Parser walks the result with one shared
 * cursor: text up to the next '<' becomes text nodes, and the markup readers take over from there.
 * A stack of open elements decides where new nodes are attached, and each reader must leave the
 * cursor further on or stop the parse. Repairs are reported to RepairLog on the way, whose totals
 * are written once the walk is over.
 */
#include "ui/rml/parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "ui/dom/element.h"
#include "ui/dom/select.h"
#include "ui/rml/ascii.h"
#include "ui/rml/entities.h"
#include "ui/rml/utf8.h"
#include "ui/ui.h"

namespace vantrel::ui::rml {

namespace {

// The order is that of repair_messages, which is indexed by these values. `count` has to stay
// last, since it sizes both that table and the counters.
enum class Repair {
  invalid_utf8,
  nul_byte,
  bare_ampersand,
  bad_reference,
  stray_lt,
  unclosed_element,
  stray_end_tag,
  junk_in_end_tag,
  unquoted_value,
  unterminated_value,
  junk_in_tag,
  unterminated_tag,
  duplicate_attribute,
  too_many_attributes,
  empty_without_slash,
  unterminated_comment,
  unterminated_raw,
  node_limit,
  count,
};

// A missing entry would still compile and leave a null pointer at the end, so add a message
// together with its Repair value.
constexpr std::array<const char*, static_cast<size_t>(Repair::count)> repair_messages{
    "invalid UTF-8 replaced by U+FFFD",
    "NUL byte replaced by U+FFFD",
    "'&' that starts no character reference kept as text",
    "character reference to an invalid code point replaced by U+FFFD",
    "'<' that starts no tag kept as text",
    "element closed at its parent's end",
    "end tag without an open element dropped",
    "unexpected text in an end tag skipped",
    "attribute value without quotes",
    "attribute value without its closing quote ends at the tag's end",
    "unexpected character in a tag skipped",
    "tag without its closing '>'",
    "repeated attribute ignored",
    "too many attributes: the rest of the tag's are dropped",
    "element that is always empty written without '/>'",
    "comment without its closing '-->' runs to the end",
    "<style> without its closing tag runs to the end",
    "too many nodes: the rest of the input is dropped",
};

// Counts repairs by kind; logs the first of each with its line and, at
// the end, how many more of that kind there were.
class RepairLog {
 public:
  // Keeps a reference and a view, so the source name and the text must outlive the log.
  RepairLog(const std::string& source, std::string_view text) : source_(source), text_(text) {}

  // `count` reports several repairs at once: a first call with 3 logs one line, and finish later
  // tells of 2 more. `position` is a byte offset into the current text.
  void note(Repair kind, size_t position, std::string_view detail = {}, size_t count = 1) {
    size_t& seen = counts_[static_cast<size_t>(kind)];
    if (seen == 0) {
      // This is the one kind that stops the parse, so it is logged as an error.
      LogType type = kind == Repair::node_limit ? LogType::error : LogType::warning;
      std::string line = source_ + ":" + std::to_string(line_at(position)) + ": " +
                         repair_messages[static_cast<size_t>(kind)];
      if (!detail.empty()) line += " (" + std::string(shortened(detail)) + ")";
      log(type, line);
    }
    seen += count;
  }

  // At most 64 bytes, cut before a UTF-8 sequence rather than inside it.
  static std::string_view shortened(std::string_view text) {
    if (text.size() <= 64) return text;
    // text[64] is the first byte to be dropped. If a three-byte character occupies bytes 63 to 65,
    // that byte is a continuation, so the end steps back to 63 and the whole character is left
    // out.
    size_t end = 64;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
  }

  // The first repair of a kind was already logged with its line, hence the count less one.
  void finish() {
    for (size_t kind = 0; kind < counts_.size(); ++kind)
      if (counts_[kind] > 1)
        log(LogType::warning, source_ + ": " + std::to_string(counts_[kind] - 1) + " more: " + repair_messages[kind]);
  }

  // Positions before the first line count are those of the original input.
  void set_text(std::string_view text) {
    // The remembered line position belongs to the old text, so counting starts again from the top.
    text_ = text;
    line_position_ = 0;
    line_number_ = 1;
  }

 private:
  // Counts newlines only from the last position asked for, and starts over when asked for an
  // earlier one, such as the start of a tag after junk inside it. note asks only for the first
  // repair of a kind, which bounds how often the text can be rescanned.
  size_t line_at(size_t position) {
    position = std::min(position, text_.size());
    if (position < line_position_) {
      line_position_ = 0;
      line_number_ = 1;
    }
    line_number_ += static_cast<size_t>(std::count(text_.begin() + static_cast<long>(line_position_),
                                                   text_.begin() + static_cast<long>(position), '\n'));
    line_position_ = position;
    return line_number_;
  }

  const std::string& source_;
  std::string_view text_;
  size_t line_position_ = 0, line_number_ = 1;
  std::array<size_t, static_cast<size_t>(Repair::count)> counts_{};
};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Bytes from 0x80 up are accepted, so names in other scripts pass without being decoded. The cast
// matters where char is signed and such bytes are negative.
bool is_name_start(char c) { return is_ascii_letter(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }
bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}
// Attribute names are looser than tag names: anything up to a blank or a
// character that has a meaning inside a tag.
bool is_attribute_name_char(char c) {
  return !is_blank(c) && c != '=' && c != '>' && c != '/' && c != '<' && c != '"' && c != '\'';
}

// Expects a name already in lower case.
bool is_always_empty(std::string_view tag) { return tag == "br" || tag == "img" || tag == "link"; }

class Parser {
 public:
  // The text is only viewed, so the caller keeps it alive until run has returned.
  Parser(std::string_view text, RepairLog& repairs) : text_(text), repairs_(repairs) {}

  // The root sits at the bottom of the stack and is never popped, so top() is always valid and
  // stray content has a parent.
  std::unique_ptr<Element> run() {
    auto root = std::make_unique<Element>("#fragment");
    open_.push_back(root.get());
    while (position_ < text_.size() && !truncated_) {
      size_t next = text_.find('<', position_);
      if (next == std::string_view::npos) next = text_.size();
      // position_ still marks the start of this text while it is added, so its repairs are
      // reported on that line.
      if (next > position_) add_text(text_.substr(position_, next - position_), true);
      position_ = next;
      if (position_ < text_.size()) read_markup();
    }
    // After a cut at the node limit the open elements are a result of the cut, so they are not
    // reported. Index 0, the root, is left out.
    if (!truncated_)
      for (size_t i = open_.size(); i-- > 1;) repairs_.note(Repair::unclosed_element, text_.size(), open_[i]->tag_name());
    return root;
  }

 private:
  Element* top() const { return open_.back(); }

  // On false the caller must not add its node. The flag then ends the loop in run as soon as the
  // current reader returns.
  bool count_node() {
    if (nodes_ < max_nodes_per_parse) {
      ++nodes_;
      return true;
    }
    repairs_.note(Repair::node_limit, position_);
    truncated_ = true;
    return false;
  }

  // `decode` is false for CDATA and for a '<' kept as text, whose characters are taken literally.
  void add_text(std::string_view raw, bool decode) {
    std::string decoded;
    if (decode) {
      EntityRepairs entities;
      append_decoded(decoded, raw, entities);
      note_entities(entities);
    } else {
      decoded.assign(raw);
    }
    // An empty CDATA section, for example, leaves no node behind.
    if (decoded.empty()) return;
    Element* parent = top();
    // Text split by a comment or a dropped tag stays one node.
    if (parent->child_count() > 0 && parent->child(parent->child_count() - 1)->is_text()) {
      // Joining makes no new node and does not count towards the limit: "a < b" arrives as three
      // pieces and ends up as one text node.
      Element* last = parent->child(parent->child_count() - 1);
      last->append_text(decoded);
      return;
    }
    if (!count_node()) return;
    auto node = std::make_unique<Element>("#text");
    node->set_text(std::move(decoded));
    parent->append_child(std::move(node));
  }

  void note_entities(const EntityRepairs& entities) {
    if (entities.unknown > 0) repairs_.note(Repair::bare_ampersand, position_, {}, entities.unknown);
    if (entities.bad_code_point > 0) repairs_.note(Repair::bad_reference, position_, {}, entities.bad_code_point);
  }

  // `offset` may equal the text's size but not exceed it, or substr throws. Near the end the piece
  // is shorter and simply does not match.
  bool at(size_t offset, std::string_view what) const { return text_.substr(offset, what.size()) == what; }

  // At a '<'.
  void read_markup() {
    size_t start = position_;
    // Comments and CDATA also begin with "<!", so they must be tested before the general
    // declaration below.
    if (at(start, "<!--")) {
      // The search starts after the opening, so the dashes of "<!-->" do not close the comment
      // they open.
      size_t end = text_.find("-->", start + 4);
      if (end == std::string_view::npos) {
        repairs_.note(Repair::unterminated_comment, start);
        position_ = text_.size();
      } else {
        position_ = end + 3;
      }
      return;
    }
    if (at(start, "<![CDATA[")) {
      size_t end = text_.find("]]>", start + 9);
      // Without its "]]>" the section runs to the end of the input, and that text is kept.
      size_t stop = end == std::string_view::npos ? text_.size() : end;
      if (end == std::string_view::npos) repairs_.note(Repair::unterminated_tag, start, "CDATA");
      add_text(text_.substr(start + 9, stop - start - 9), false);
      position_ = end == std::string_view::npos ? stop : end + 3;
      return;
    }
    if (at(start, "<!") || at(start, "<?")) {
      // A declaration or processing instruction (<!DOCTYPE …>, <?xml …?>).
      size_t end = text_.find('>', start + 2);
      if (end == std::string_view::npos) {
        repairs_.note(Repair::unterminated_tag, start);
        position_ = text_.size();
      } else {
        position_ = end + 1;
      }
      return;
    }
    if (at(start, "</")) {
      // Without a name, as in "</ 3", only the '<' is consumed here; the rest is read as ordinary
      // text by the next round of run.
      if (start + 2 < text_.size() && is_name_start(text_[start + 2])) {
        read_end_tag();
      } else {
        repairs_.note(Repair::stray_lt, start);
        add_text("<", false);
        position_ = start + 1;
      }
      return;
    }
    if (start + 1 < text_.size() && is_name_start(text_[start + 1])) {
      read_start_tag();
      return;
    }
    repairs_.note(Repair::stray_lt, start);
    add_text("<", false);
    position_ = start + 1;
  }

  // Both callers have checked the first character, so the name is not empty. The view points into
  // the input; callers lower its case before comparing.
  std::string_view read_name() {
    size_t start = position_;
    while (position_ < text_.size() && is_name_char(text_[position_])) ++position_;
    return text_.substr(start, position_ - start);
  }

  void skip_blanks() {
    while (position_ < text_.size() && is_blank(text_[position_])) ++position_;
  }

  void read_end_tag() {
    size_t start = position_;
    position_ += 2;
    std::string tag = lower_case(read_name());
    skip_blanks();
    // Stops at '<' as well as '>', so "</b <i>" closes b, reports the missing '>' and leaves the
    // cursor on "<i>".
    size_t end = position_;
    while (end < text_.size() && text_[end] != '>' && text_[end] != '<') ++end;
    if (end != position_) repairs_.note(Repair::junk_in_end_tag, start, tag);
    if (end < text_.size() && text_[end] == '>') {
      position_ = end + 1;
    } else {
      repairs_.note(Repair::unterminated_tag, start, tag);
      position_ = end;
    }
    close(tag, start);
  }

  // The count tells whether the tag is open without searching the stack, so a stray end tag costs
  // no scan and closes nothing. For "<a><b></a>", b is popped and reported, then a is popped and
  // the loop returns.
  void close(const std::string& tag, size_t where) {
    auto open = open_counts_.find(tag);
    if (open == open_counts_.end() || open->second == 0) {
      repairs_.note(Repair::stray_end_tag, where, tag);
      return;
    }
    // Everything opened after the matching element closes with it; the
    // search costs no more than the elements it closes.
    while (open_.size() > 1) {
      Element* element = open_.back();
      open_.pop_back();
      // Lowered for each element popped, not just the match, or the counts would no longer agree
      // with the stack.
      --open_counts_[element->tag_name()];
      if (element->tag_name() == tag) return;
      repairs_.note(Repair::unclosed_element, where, element->tag_name());
    }
  }

  void read_start_tag() {
    size_t start = position_;
    ++position_;
    std::string tag = lower_case(read_name());
    // The cursor stays just after the name; the parse is ending, so nothing reads on from there.
    if (!count_node()) return;
    // A body starts after the head, even when the head was left open
    // (with <title> or a <link> inside it).
    if (tag == "body" && open_counts_["head"] > 0) close("head", start);
    std::unique_ptr<Element> element = make_element(tag);
    bool self_closed = false, ended = false;
    while (position_ < text_.size()) {
      skip_blanks();
      if (position_ >= text_.size()) break;
      char c = text_[position_];
      if (c == '>') {
        ++position_;
        ended = true;
        break;
      }
      // A '/' not followed by '>' falls through to the junk case, since no attribute name may
      // contain it.
      if (c == '/' && at(position_, "/>")) {
        position_ += 2;
        self_closed = ended = true;
        break;
      }
      if (c == '<') break;  // the next tag starts: this one lacks its '>'
      // Stepping over the character keeps the loop moving. Past this test read_attribute has at
      // least one name character to consume, so it advances as well.
      if (!is_attribute_name_char(c)) {
        repairs_.note(Repair::junk_in_tag, position_, tag);
        ++position_;
        continue;
      }
      read_attribute(*element, tag);
    }
    if (!ended) repairs_.note(Repair::unterminated_tag, start, tag);
    // The tree takes ownership; the pointer kept here and on the stack only refers to the element.
    Element* added = top()->append_child(std::move(element));
    // "/>" closes any element, so "<div/>" gets no children.
    if (self_closed) return;
    // Not pushed, so what follows becomes a sibling, and a later "</br>" counts as a stray end
    // tag.
    if (is_always_empty(tag)) {
      repairs_.note(Repair::empty_without_slash, start, tag);
      return;
    }
    // Style content is not markup. read_raw_text also consumes the end tag, so the element never
    // goes on the stack.
    if (tag == "style") {
      read_raw_text(*added, start);
      return;
    }
    // The stack and the count change together; close depends on both.
    open_.push_back(added);
    ++open_counts_[tag];
  }

  void read_attribute(Element& element, const std::string& tag) {
    size_t start = position_;
    while (position_ < text_.size() && is_attribute_name_char(text_[position_])) ++position_;
    std::string name = lower_case(text_.substr(start, position_ - start));
    size_t after_name = position_;
    skip_blanks();
    std::string value;
    if (position_ < text_.size() && text_[position_] == '=') {
      ++position_;
      skip_blanks();
      value = read_value(tag);
    } else {
      position_ = after_name;  // a bare attribute: present, empty
    }
    // Checked after the value was read, so the cursor is past a dropped attribute too. Of repeated
    // names the first one wins.
    if (element.attributes().size() >= max_attributes_per_element) {
      repairs_.note(Repair::too_many_attributes, start, tag);
      return;
    }
    if (element.has_attribute(name)) {
      repairs_.note(Repair::duplicate_attribute, start, name);
      return;
    }
    element.set_attribute(name, value);
  }

  std::string read_value(const std::string& tag) {
    size_t start = position_;
    std::string_view raw;
    if (position_ < text_.size() && (text_[position_] == '"' || text_[position_] == '\'')) {
      char quote = text_[position_];
      // A reference to the member, so the finding lasts for the rest of the parse. It stays true
      // because the cursor only moves forward.
      bool& none_left = quote == '"' ? no_double_quote_left_ : no_single_quote_left_;
      size_t end = none_left ? std::string_view::npos : text_.find(quote, position_ + 1);
      if (end == std::string_view::npos) {
        // Without its closing quote the value ends where the tag does, so
        // the rest of the document is not swallowed. Once a quote is known
        // to be missing it is not looked for again, which keeps junk
        // linear.
        none_left = true;
        repairs_.note(Repair::unterminated_value, start, tag);
        size_t stop = position_ + 1;
        while (stop < text_.size() && text_[stop] != '>' && text_[stop] != '<') ++stop;
        // For `b="x>y` the value is "x" and the cursor rests on '>', which then ends the tag in
        // the usual way.
        raw = text_.substr(position_ + 1, stop - position_ - 1);
        position_ = stop;
      } else {
        raw = text_.substr(position_ + 1, end - position_ - 1);
        position_ = end + 1;
      }
    } else {
      // A '/' ends the value only when '>' follows: "src=a/b.png/>" gives "a/b.png" and still
      // closes the element.
      while (position_ < text_.size() && !is_blank(text_[position_]) && text_[position_] != '>' &&
             text_[position_] != '<' && !at(position_, "/>"))
        ++position_;
      raw = text_.substr(start, position_ - start);
      repairs_.note(Repair::unquoted_value, start, tag);
    }
    std::string value;
    EntityRepairs entities;
    append_decoded(value, raw, entities);
    note_entities(entities);
    return value;
  }

  // Raw text up to the matching end tag, which is matched without regard
  // to case.
  void read_raw_text(Element& element, size_t where) {
    const std::string& tag = element.tag_name();
    size_t search = position_;
    size_t end = std::string_view::npos;
    while ((search = text_.find("</", search)) != std::string_view::npos) {
      // The name must end here too, so "</styles>" does not close a style element. Near the end of
      // the input the candidate is shorter and fails to match.
      std::string_view candidate = text_.substr(search + 2, tag.size());
      if (lower_case(candidate) == tag &&
          (search + 2 + tag.size() >= text_.size() || !is_name_char(text_[search + 2 + tag.size()]))) {
        end = search;
        break;
      }
      search += 2;
    }
    size_t stop = end == std::string_view::npos ? text_.size() : end;
    // The length is tested first, so an empty element uses up no node.
    if (stop > position_ && count_node()) {
      auto node = std::make_unique<Element>("#text");
      node->set_text(std::string(text_.substr(position_, stop - position_)));
      element.append_child(std::move(node));
    }
    if (end == std::string_view::npos) {
      repairs_.note(Repair::unterminated_raw, where);
      position_ = text_.size();
      return;
    }
    // Anything between the name and '>' is skipped without a report.
    size_t close = text_.find('>', end);
    position_ = close == std::string_view::npos ? text_.size() : close + 1;
  }

  std::string_view text_;
  RepairLog& repairs_;
  size_t position_ = 0;
  size_t nodes_ = 0;
  bool truncated_ = false;
  bool no_double_quote_left_ = false, no_single_quote_left_ = false;
  // Raw pointers into the tree that run owns, outermost first, with the root at index 0.
  std::vector<Element*> open_;
  // How many elements of each tag name are on the stack, the root not counted.
  std::unordered_map<std::string, size_t> open_counts_;
};

}  // namespace

// The caller owns the returned tree. Log and parser refer to `repaired`, which therefore has to
// live until finish is done.
std::unique_ptr<Element> parse(std::string_view text, const std::string& source) {
  RepairLog repairs(source, text);
  Utf8Repairs utf8;
  std::string repaired = repair_utf8(text, utf8);
  // Both encoding repairs are noted before set_text, because their offsets belong to the original
  // input. U+FFFD takes three bytes in UTF-8, so a replaced byte shifts all that follows it.
  if (utf8.invalid_sequences > 0) repairs.note(Repair::invalid_utf8, utf8.first_invalid, {}, utf8.invalid_sequences);
  if (utf8.nul_bytes > 0) repairs.note(Repair::nul_byte, utf8.first_nul, {}, utf8.nul_bytes);
  repairs.set_text(repaired);
  Parser parser(repaired, repairs);
  std::unique_ptr<Element> root = parser.run();
  repairs.finish();
  return root;
}

}  // namespace vantrel::ui::rml
