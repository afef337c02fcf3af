#pragma once
// The program's main sequence: one copy at a time, the platform notice, the window
// toolkit, the engine and the desktop web API, the window and its loop, and the
// shutdown however the loop ends.

namespace qa {

int run_main(int argc, char** argv);

}  // namespace qa
