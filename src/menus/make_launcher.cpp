// Programs with the frontend's pages start with the launcher window.
#include "frontend/make_launcher.h"

#include "menus/launcher.h"

namespace vantrel::frontend {

RunLauncher make_launcher() { return run_launcher; }

}  // namespace vantrel::frontend
