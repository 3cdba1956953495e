// The Linux form of the host program `quorvel`.

#include "host/linux/host_main.h"

int main(int argc, char** argv) { return quorvel::runHost(argc, argv); }
