// The program.
#include "ui/app/VellMoviesApp.h"

// What the toolkit's entry returns becomes the exit code.
int main(int argc, char** argv) { return VellMoviesApp::Main(argc, argv); }
