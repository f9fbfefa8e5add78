#include "shell/program.h"

#include "display/services.h"

namespace telskar {

void RunProgram() { EndProgram(); }

}  // namespace telskar
