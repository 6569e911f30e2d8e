// Stand-in for the port callbacks until the input subsystem lands: empty ports.
#include "input/input.h"

static void io_port_ignore(uint8_t, uint8_t) {}
static uint8_t io_port_none() { return 0x7F; }
io_port_pair io_port[3] = {
    {io_port_ignore, io_port_none}, {io_port_ignore, io_port_none}, {io_port_ignore, io_port_none}};
