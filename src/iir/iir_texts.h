// Context texts that more than one IIR module reports, in one place so that
// every front says them alike.
#pragma once

namespace velkor::iir {

inline constexpr const char* kNoMemoryText = "insufficiency of memory for IIR filter state";
inline constexpr const char* kTapsNotSetUpText = "structure *tapStPtr wasn't initialized";

}  // namespace velkor::iir
