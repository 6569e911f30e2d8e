| The 32 KB model: no RAM.
        .equ    AR_STACK, 0x00FFFE00
        .equ    AR_SIZE, 0x8000
        .equ    AR_PRO, 0
        .include "areplay.inc"
