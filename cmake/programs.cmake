# Test and demo programs for the emulated CPUs, assembled at build time with
# Debian's cross tools. Each call makes a raw binary ${CMAKE_CURRENT_BINARY_DIR}/<name>.bin
# and a target <name>_bin that other targets can depend on.

find_program(M68K_AS m68k-linux-gnu-as)
find_program(M68K_LD m68k-linux-gnu-ld)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy)
find_program(Z80ASM z80asm)

# quendel_m68k_program(<name> <source.s> [LINK_ADDRESS <addr>])
# The image starts at LINK_ADDRESS (default 0), so a cartridge program puts its
# vector table first.
function(quendel_m68k_program name source)
  cmake_parse_arguments(ARG "" "LINK_ADDRESS" "INCLUDES" ${ARGN})
  if(NOT ARG_LINK_ADDRESS)
    set(ARG_LINK_ADDRESS 0)
  endif()
  if(NOT M68K_AS OR NOT M68K_LD OR NOT M68K_OBJCOPY)
    message(FATAL_ERROR "binutils-m68k-linux-gnu is needed: run scripts/setup.sh")
  endif()
  get_filename_component(src_abs ${source} ABSOLUTE)
  get_filename_component(src_dir ${src_abs} DIRECTORY)
  set(obj ${CMAKE_CURRENT_BINARY_DIR}/${name}.o)
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${name}.elf)
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/${name}.bin)
  add_custom_command(OUTPUT ${bin}
    COMMAND ${M68K_AS} -m68000 --register-prefix-optional -I ${src_dir} -I ${CMAKE_SOURCE_DIR}/tests/programs -I ${CMAKE_CURRENT_BINARY_DIR} -o ${obj} ${src_abs}
    COMMAND ${M68K_LD} -Ttext=${ARG_LINK_ADDRESS} -e 0 -o ${elf} ${obj}
    COMMAND ${M68K_OBJCOPY} -O binary ${elf} ${bin}
    DEPENDS ${src_abs} ${ARG_INCLUDES}
    COMMENT "Assembling 68000 program ${name}"
    VERBATIM)
  add_custom_target(${name}_bin ALL DEPENDS ${bin})
endfunction()

# quendel_z80_program(<name> <source.asm> [EXTENSION <ext>] [INCLUDES <files>...])
# The image is <name>.<ext> (default bin): the 8-bit machines are chosen by
# the game file's extension.
function(quendel_z80_program name source)
  cmake_parse_arguments(ARG "" "EXTENSION" "INCLUDES" ${ARGN})
  if(NOT ARG_EXTENSION)
    set(ARG_EXTENSION bin)
  endif()
  if(NOT Z80ASM)
    message(FATAL_ERROR "z80asm is needed: run scripts/setup.sh")
  endif()
  get_filename_component(src_abs ${source} ABSOLUTE)
  get_filename_component(src_dir ${src_abs} DIRECTORY)
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/${name}.${ARG_EXTENSION})
  add_custom_command(OUTPUT ${bin}
    COMMAND ${Z80ASM} -I ${src_dir} -I ${CMAKE_SOURCE_DIR}/tests/programs -o ${bin} ${src_abs}
    DEPENDS ${src_abs} ${ARG_INCLUDES}
    COMMENT "Assembling Z80 program ${name}"
    VERBATIM)
  add_custom_target(${name}_bin ALL DEPENDS ${bin})
endfunction()
