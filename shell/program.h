// The program itself: start-up, the menu, the farewell. Runs on whatever machine display::Run
// has bound; takes no arguments and ends through EndProgram.
#pragma once

namespace telskar {

void RunProgram();

}  // namespace telskar
