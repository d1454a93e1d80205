# The DOS programs that the DOSBox tests run, assembled with nasm into
# build/dos: PEEK.COM and PEEK.EXE (tests/dos/peek.asm), MARK.COM and
# ECODE.COM (tests/dos/mark.asm). Without nasm there
# is no target, and the tests that need them say so and skip (or fail in CI).
find_program(FDK_NASM nasm)
if(FDK_NASM)
  set(peek_source ${PROJECT_SOURCE_DIR}/tests/dos/peek.asm)
  set(peek_dir ${PROJECT_BINARY_DIR}/dos)
  add_custom_command(
    OUTPUT ${peek_dir}/PEEK.COM ${peek_dir}/PEEK.EXE
    COMMAND ${CMAKE_COMMAND} -E make_directory ${peek_dir}
    COMMAND ${FDK_NASM} -f bin -o ${peek_dir}/PEEK.COM ${peek_source}
    COMMAND ${FDK_NASM} -f bin -DEXE -o ${peek_dir}/PEEK.EXE ${peek_source}
    DEPENDS ${peek_source}
    COMMENT "Assembling the DOS test programs")
  set(mark_source ${PROJECT_SOURCE_DIR}/tests/dos/mark.asm)
  add_custom_command(
    OUTPUT ${peek_dir}/MARK.COM ${peek_dir}/ECODE.COM
    COMMAND ${CMAKE_COMMAND} -E make_directory ${peek_dir}
    COMMAND ${FDK_NASM} -f bin -o ${peek_dir}/MARK.COM ${mark_source}
    COMMAND ${FDK_NASM} -f bin -DECODE -o ${peek_dir}/ECODE.COM ${mark_source}
    DEPENDS ${mark_source}
    COMMENT "Assembling the batch tests' DOS programs")
  add_custom_target(dos_fixtures ALL DEPENDS ${peek_dir}/PEEK.COM ${peek_dir}/PEEK.EXE
                                             ${peek_dir}/MARK.COM ${peek_dir}/ECODE.COM)
endif()
