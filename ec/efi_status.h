#pragma once
// EFI status codes as the UEFI programs return them. A status is a type of
// its own, not a number: it cannot be mixed up with a count or a byte, and a
// call that returns one cannot drop it unseen ([[nodiscard]] on the type; a
// caller that means to ignore one says so with a commented (void)). Its code
// is the firmware's value, handed over only where a program returns to the
// firmware or prints it (%r takes the code).
//
// gnu-efi defines the same names as macros with the same values: a file
// that includes both includes this header first and then uses the names
// unqualified.
#include <stdint.h>

namespace ec {

class [[nodiscard]] EfiStatus {
 public:
  constexpr EfiStatus() = default;  // success
  explicit constexpr EfiStatus(uint64_t code) : code_(code) {}
  // The firmware's value, as a program returns it and %r prints it.
  constexpr uint64_t code() const { return code_; }
  friend constexpr bool operator==(EfiStatus, EfiStatus) = default;

 private:
  uint64_t code_ = 0;
};

// The bit that marks an error code (the rest is the error's number).
inline constexpr uint64_t EFI_ERROR_BIT = 0x8000000000000000ull;

#ifndef EFI_SUCCESS
inline constexpr EfiStatus EFI_SUCCESS{0};
inline constexpr EfiStatus EFI_INVALID_PARAMETER{EFI_ERROR_BIT | 2};
inline constexpr EfiStatus EFI_UNSUPPORTED{EFI_ERROR_BIT | 3};
inline constexpr EfiStatus EFI_DEVICE_ERROR{EFI_ERROR_BIT | 7};
inline constexpr EfiStatus EFI_WRITE_PROTECTED{EFI_ERROR_BIT | 8};
inline constexpr EfiStatus EFI_OUT_OF_RESOURCES{EFI_ERROR_BIT | 9};
inline constexpr EfiStatus EFI_NOT_FOUND{EFI_ERROR_BIT | 14};
inline constexpr EfiStatus EFI_ACCESS_DENIED{EFI_ERROR_BIT | 15};
inline constexpr EfiStatus EFI_TIMEOUT{EFI_ERROR_BIT | 18};
inline constexpr EfiStatus EFI_ABORTED{EFI_ERROR_BIT | 21};
inline constexpr EfiStatus EFI_CRC_ERROR{EFI_ERROR_BIT | 27};
inline constexpr EfiStatus EFI_END_OF_FILE{EFI_ERROR_BIT | 31};
#endif

inline constexpr bool efi_error(EfiStatus status) {
  return (status.code() & EFI_ERROR_BIT) != 0;
}

}  // namespace ec
