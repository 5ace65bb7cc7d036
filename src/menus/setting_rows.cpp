// The rows the settings tabs are made of: option rows (a label and choice
// buttons), sliders and buttons. Their ids, classes and act values are what
// the panel's sheet and the navigation select on; each row also records its
// help for the description pane.
#include <string>
#include <vector>

#include "menus/menu_ui.h"

namespace vantrel::frontend {

namespace {

// A row's name: the escaped label, with the "Next start" badge in game for
// a setting that only takes effect when the game starts again.
std::string row_name(const std::string& label, int mode, bool immediate) {
  std::string name = escape_rml(label);
  if (mode == 1 && !immediate) name += "<span class=\"badge\">Next start</span>";
  return name;
}

}  // namespace

std::string MenuUi::option_row(const std::string& key, const std::string& label, const std::vector<Choice>& choices,
                               const std::string& current, const std::string& description, bool immediate,
                               const std::vector<bool>& enabled) {
  const std::string id = "o-" + key;
  descriptions[id] = {label, description, immediate};
  std::string rml = "<div id=\"" + id + "\" class=\"orow" + (pending.has(key) ? " pending" : "") + "\">";
  rml += "<div class=\"oname\">" + row_name(label, mode, immediate) + "<span class=\"pend\"></span></div>";
  rml += "<div class=\"oopts\">";
  for (size_t i = 0; i < choices.size(); ++i) {
    const Choice& choice = choices[i];
    bool on = i >= enabled.size() || enabled[i];
    rml += "<div id=\"" + id + "-" + id_slug(choice.value) + "\" class=\"opt";
    if (choice.value == current) rml += " sel";
    rml += on ? " focusable" : " off";
    rml += "\" act=\"" + (on ? "set:" + escape_rml(key) + "=" + escape_rml(choice.value) : std::string()) + "\">";
    rml += escape_rml(choice.label) + "</div>";
  }
  return rml + "</div></div>";
}

std::string MenuUi::on_off_row(const std::string& key, const std::string& label, bool on,
                               const std::string& description, bool immediate) {
  return option_row(key, label, {{"false", "Off"}, {"true", "On"}}, on ? "true" : "false", description, immediate);
}

std::string MenuUi::slider_row(const std::string& key, const std::string& label, int value,
                               const std::string& description, bool immediate) {
  const std::string id = "o-" + key;
  descriptions[id] = {label, description, immediate};
  const std::string number = std::to_string(value);
  std::string rml = "<div id=\"" + id + "\" class=\"prow focusable" + (pending.has(key) ? " pending" : "") +
                    "\" act=\"slider:" + key + "\">";
  rml += "<div class=\"plabel\">" + row_name(label, mode, immediate) + "</div>";
  // The bar's id is what a click's position is measured against.
  rml += "<div class=\"pvalue\"><div class=\"slider\" id=\"" + key + "-slider\"><div class=\"track\">";
  rml += "<div class=\"fill\" style=\"width: " + number + "%;\"></div></div></div>";
  rml += "<span class=\"slider-val\">" + (value != 0 ? number + " %" : std::string("Off")) + "</span></div>";
  return rml + "<span class=\"pend\"></span></div>";
}

std::string MenuUi::button_row(const std::string& id, const std::string& verb, const std::string& label,
                               const std::string& button_text, const std::string& description, bool enabled) {
  descriptions[id] = {label, description, true};
  std::string rml = "<div id=\"" + id + "\" class=\"prow" + (enabled ? " focusable" : " dim") + "\" act=\"" +
                    (enabled ? verb : std::string()) + "\">";
  rml += "<div class=\"plabel\">" + escape_rml(label) + "</div>";
  if (!button_text.empty())
    rml += "<div class=\"pvalue\"><span class=\"inline-button\">" + escape_rml(button_text) + "</span></div>";
  return rml + "<span class=\"pend\"></span></div>";
}

bool MenuUi::picture_widened() const {
  if (config.port == nullptr || config.port->set_aspect == nullptr) return false;
  const std::string aspect = pending.get("aspect", "expanded");
  return aspect != "4:3" && aspect != "original";
}

}  // namespace vantrel::frontend
