#pragma once
// The Z80's I/O port handlers per model (OUT: void(port, value); IN: u8(port)).
#include <cstdint>

uint32_t z80ports_openbus_in(uint32_t port);
void z80ports_sg_out(uint32_t port, uint32_t value);
uint32_t z80ports_sg_in(uint32_t port);
void z80ports_mark3_out(uint32_t port, uint32_t value);
uint32_t z80ports_mark3_in(uint32_t port);
void z80ports_sms_out(uint32_t port, uint32_t value);
uint32_t z80ports_sms_in(uint32_t port);
void z80ports_gg_out(uint32_t port, uint32_t value);
uint32_t z80ports_gg_in(uint32_t port);
void z80ports_pbc_out(uint32_t port, uint32_t value);
uint32_t z80ports_pbc_in(uint32_t port);
