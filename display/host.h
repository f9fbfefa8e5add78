// What the host of the program sees of the display operations: binding a machine and a front-end
// around a run of the program. Only main, the front-ends' glue and the tests include this; the
// program's own procedures know only display/services.h.
#pragma once

#include <functional>
#include <string>

#include "display/frontend.h"
#include "display/machine.h"

namespace display {

// Binds machine and front-end, runs program to its end, lets the front-end restore the platform
// and returns the exit code. An untrapped failure's message goes to report (if given). `ending`:
// the program's own last steps (its farewell), run where a front-end ends the run as the user
// left (RunEnd::leave), so that every normal end looks the same.
int Run(Machine& machine, Frontend& frontend, const std::function<void()>& program,
        std::string* report = nullptr, const std::function<void()>& ending = {});

}  // namespace display
