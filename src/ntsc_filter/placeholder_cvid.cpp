// Stand-in for the composite filters until they land: the tables stay as allocated.
#include "ntsc_filter/cvid.h"

uint8_t* cvid_sms_table;
uint8_t* cvid_md_table;

void cvid_sms_build(const cvid_setup*) {}
void cvid_md_build(const cvid_setup*) {}
void cvid_md_filter_line(const uint8_t*, int, int) {}
void cvid_sms_filter_line(int, const uint8_t*, int) {}
