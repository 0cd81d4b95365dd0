/*
 * Hands the arguments to `run`, which never returns, so no exit code is given here.
 */
#include "desktop/run.hpp"

int main(int argc, char** argv) { tavra::desktop::run(argc, argv); }
