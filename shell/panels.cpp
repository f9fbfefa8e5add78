#include "shell/panels.h"

#include "display/services.h"
#include "shell/flags.h"

namespace telskar {

std::int16_t FALSE = 0;
std::int16_t TRUE = 0;

// Placeholder rows until the panels' texts are written.
const Panel MenuPanel{};
const Panel AlignmentPanel{};
const Panel ColorPanel{};

void ShowPanel(const Panel& /*panel*/) {}

}  // namespace telskar
