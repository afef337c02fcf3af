// quindle_assistant: OrvessaAI日报助手.
#include "app/startup.h"

int main(int argc, char** argv) { return qa::run_main(argc, argv); }
