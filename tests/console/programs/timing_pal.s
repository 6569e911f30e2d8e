        .macro  region_field
        .ascii  "E               "
        .endm
        .macro  backup_field
        .ascii  "            "
        .endm
        .include "timing.inc"
