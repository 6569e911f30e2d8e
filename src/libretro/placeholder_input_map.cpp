// Stand-in for the host input mapping until it lands: the host is polled, nothing is read.
#include "libretro/host.h"

void host_poll_input() {
  if (host_input_poll) host_input_poll();
}
