# Fails when the shared library contains a fused multiply-add (or
# multiply-subtract) instruction of any encoding.  Every width must round as
# the sse2 target does, and one fused instruction in a kernel changes bits that
# the model tests may not reach: the compiler can form one from separate
# operations even with contraction switched off (its vectorizer's add/sub
# pattern did, in an AVX-512 build).  The x86 forms (vfmadd..., vfnmsub...,
# fmaddss of FMA4) and the aarch64 ones: the scalar fmadd / fmsub / fnmadd /
# fnmsub, the vector and by-element fmla / fmls (and their SVE twins fnmla,
# fnmls, fmad, fmsb, fnmad, fnmsb), and the reciprocal steps frecps /
# frsqrts, which fuse their multiply and subtract as well.
#   cmake -DOBJDUMP=<objdump> -DLIBRARY=<file> -P no_fused_multiply_add.cmake
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not disassemble ${LIBRARY}")
endif()
string(LENGTH "${listing}" size)
if(size LESS 10000)
  message(FATAL_ERROR "${OBJDUMP} printed almost nothing for ${LIBRARY}")
endif()
string(REGEX MATCHALL "\tv?fn?m(add|sub)[a-z0-9]*[ \t][^\n]*" fused "${listing}")
string(REGEX MATCHALL "\t(fn?ml[as]|fn?mad|fn?msb|frecps|frsqrts)[ \t][^\n]*" fusedArm "${listing}")
list(APPEND fused ${fusedArm})
list(LENGTH fused count)
if(count GREATER 0)
  list(GET fused 0 first)
  message(FATAL_ERROR "${LIBRARY} has ${count} fused multiply-add instructions, the first:${first}")
endif()
message(STATUS "no fused multiply-add in ${LIBRARY}")
