// No launcher window in this program: start-up never opens one.
#include "frontend/make_launcher.h"

namespace vantrel::frontend {

RunLauncher make_launcher() { return {}; }

}  // namespace vantrel::frontend
