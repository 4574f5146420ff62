// The one formatter: C printf subset for narrow text, UEFI print-library
// conventions for wide text. Freestanding: no hosted library, no allocation.
#include "ec/format.h"

#include <limits.h>

#include "ec/efi_status.h"
#include "ec/utf.h"

namespace ec {
namespace {

// Collects output units and hands them on in chunks.
template <typename Char>
class Sink {
 public:
  // Takes one output unit. An implementation also raises count_ by one per call, even for a unit
  // it drops, because format_buffer returns that count as the full length.
  virtual void put(Char c) = 0;
  size_t count() const { return count_; }

 protected:
  // Not virtual, so it is protected: a sink can only be destroyed as its concrete type, which is
  // what lets ConsoleSink flush in its own destructor.
  ~Sink() = default;
  size_t count_ = 0;
};

// Writes into a caller's buffer and goes on counting after the buffer is full. With capacity 4 and
// the text "hello", put stores h, e and l, the count reaches 5, and terminate writes the zero at
// index 3.
template <typename Char>
class BufferSink final : public Sink<Char> {
 public:
  BufferSink(Char* out, size_t capacity) : out_(out), capacity_(capacity) {}
  void put(Char c) override {
    // Index capacity - 1 is kept free for the terminator. Adding 1 to the count, rather than
    // subtracting from capacity, keeps the test right for capacity 0, where the subtraction would
    // wrap.
    if (out_ != nullptr && this->count_ + 1 < capacity_) out_[this->count_] = c;
    ++this->count_;
  }
  void terminate() {
    if (out_ == nullptr || capacity_ == 0) return;
    out_[this->count_ < capacity_ ? this->count_ : capacity_ - 1] = 0;
  }

 private:
  Char* out_;
  size_t capacity_;
};

// Gathers units so that the console gets runs of up to kChunk instead of single units. Whatever is
// left goes out in the destructor, so the text is complete only once the sink has left its scope.
template <typename Char>
class ConsoleSink final : public Sink<Char> {
 public:
  explicit ConsoleSink(Console& console) : console_(console) {}
  ~ConsoleSink() { flush(); }
  void put(Char c) override {
    // Flushing before the store keeps used_ within the array. A text of exactly 128 units
    // therefore leaves in one write, from the destructor.
    if (used_ == kChunk) flush();
    chunk_[used_++] = c;
    ++this->count_;
  }
  void flush();

 private:
  static constexpr size_t kChunk = 128;
  Console& console_;
  Char chunk_[kChunk];
  size_t used_ = 0;
};

// One specialisation per character type, since the console has separate narrow and wide calls. An
// empty chunk makes no console call.
template <>
void ConsoleSink<char>::flush() {
  if (used_ != 0) console_.write_text(chunk_, used_);
  used_ = 0;
}

template <>
void ConsoleSink<char16_t>::flush() {
  if (used_ != 0) console_.write_wide(chunk_, used_);
  used_ = 0;
}

// va_list travels inside a struct so that it can be passed on by reference
// whatever its type on the target (an array on x86-64, a pointer on i686).
struct Args {
  va_list ap;
};

// The parsed part of a conversion between the percent sign and the length letters. Width 0 means
// no minimum; precision -1 means none was given, which differs from a given precision of 0.
struct Field {
  bool left = false;
  bool zero = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  int width = 0;
  int precision = -1;
};

// A count of zero or less writes nothing.
template <typename Char>
void pad(Sink<Char>& sink, int count, Char c) {
  for (int i = 0; i < count; ++i) sink.put(c);
}

// Writes an integer given as magnitude and sign with the usual printf rules.
template <typename Char>
void put_number(Sink<Char>& sink, const Field& field, unsigned long long magnitude, bool negative,
                unsigned base, bool upper, const char* prefix) {
  // Digits are produced lowest first and written out backwards. The longest case is a 64-bit value
  // in octal, 22 digits, so 32 is enough for base 8 and up.
  char digits[32];
  int n = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    digits[n++] = set[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  // As in C, the value 0 with an explicit precision of 0 has no digits at all; sign, prefix and
  // width padding still apply.
  if (field.precision == 0 && n == 1 && digits[0] == '0') n = 0;

  char sign = negative ? '-' : field.plus ? '+' : field.space ? ' ' : 0;
  int prefix_len = 0;
  while (prefix != nullptr && prefix[prefix_len] != 0) ++prefix_len;
  int zeros = field.precision > n ? field.precision - n : 0;
  int body = n + zeros + prefix_len + (sign ? 1 : 0);
  int fill = field.width > body ? field.width - body : 0;
  // Zero fill yields to left alignment and to an explicit precision. The fill becomes extra zeros
  // so that it lands between the sign or prefix and the digits: "%05d" with -42 has a body of 3
  // and a fill of 2, and gives "-0042".
  bool zero_fill = field.zero && !field.left && field.precision < 0;
  if (zero_fill) {
    zeros += fill;
    fill = 0;
  }
  if (!field.left) pad(sink, fill, Char(' '));
  if (sign) sink.put(Char(sign));
  for (int i = 0; i < prefix_len; ++i) sink.put(Char(prefix[i]));
  pad(sink, zeros, Char('0'));
  while (n > 0) sink.put(Char(digits[--n]));
  if (field.left) pad(sink, fill, Char(' '));
}

// Text of `length` units (or up to the terminator when length < 0).
template <typename Char, typename Src>
void put_text(Sink<Char>& sink, const Field& field, const Src* text) {
  static const char kNull[] = "(null)";
  int length = 0;
  if (text == nullptr) {
    while (kNull[length] != 0 && (field.precision < 0 || length < field.precision)) ++length;
  } else {
    while (text[length] != 0 && (field.precision < 0 || length < field.precision)) ++length;
  }
  int fill = field.width > length ? field.width - length : 0;
  if (!field.left) pad(sink, fill, Char(' '));
  for (int i = 0; i < length; ++i) {
    sink.put(text == nullptr ? Char(kNull[i]) : Char(static_cast<uint16_t>(text[i])));
  }
  if (field.left) pad(sink, fill, Char(' '));
}

// Narrow text inside a wide print: UTF-8 decoded to UTF-16.
void put_utf8_as_wide(Sink<char16_t>& sink, const Field& field, const char* text) {
  if (text == nullptr) {
    put_text(sink, field, static_cast<const char*>(nullptr));
    return;
  }
  char16_t units[512];  // a whole state line
  utf8_to_utf16(text, units, sizeof units / sizeof units[0]);
  put_text(sink, field, units);
}

// Reads flags, width and precision from just after the percent sign and returns a pointer to the
// first character it did not use. Args comes by reference because each '*' takes an int from the
// same list, ahead of the value to be printed. The flag loop eats leading zeros, so "%08x" becomes
// the zero flag and width 8.
template <typename Char>
const Char* parse_field(const Char* f, Field& field, Args& args, bool uefi) {
  for (;; ++f) {
    if (*f == '-') {
      field.left = true;
    } else if (*f == '0') {
      field.zero = true;
    } else if (*f == '+') {
      field.plus = true;
    } else if (*f == ' ') {
      field.space = true;
    } else if (*f == '#') {
      field.alternate = true;
    } else if (uefi && *f == ',') {
      // Thousands separator of the UEFI print library: not used here.
    } else {
      break;
    }
  }
  if (*f == '*') {
    field.width = va_arg(args.ap, int);
    // A negative width from the list means left alignment with its absolute value. INT_MIN has no
    // positive counterpart in an int, so it counts as no width.
    if (field.width < 0) {
      field.left = true;
      field.width = field.width == INT_MIN ? 0 : -field.width;
    }
    ++f;
  } else {
    while (*f >= '0' && *f <= '9') field.width = field.width * 10 + (*f++ - '0');
  }
  if (*f == '.') {
    ++f;
    // A point without digits means precision 0. A negative precision from the list counts as none
    // given.
    field.precision = 0;
    if (*f == '*') {
      field.precision = va_arg(args.ap, int);
      if (field.precision < 0) field.precision = -1;
      ++f;
    } else {
      while (*f >= '0' && *f <= '9') field.precision = field.precision * 10 + (*f++ - '0');
    }
  }
  return f;
}

// Copies literal text and handles one conversion per pass. Each case must take exactly the
// argument type the caller passed, or every later conversion reads from the wrong place.
void format_to(Sink<char>& sink, const char* f, Args& args) {
  while (*f != 0) {
    if (*f != '%') {
      sink.put(*f++);
      continue;
    }
    const char* start = f++;
    Field field;
    f = parse_field(f, field, args, false);
    // "hh" steps from 0 to -1 to -2, and "ll" from 0 to 1 to 2.
    int longs = 0;  // -1 short, -2 char, 1 long, 2 long long, 3 size_t/intmax
    for (;; ++f) {
      if (*f == 'h') {
        longs = longs == -1 ? -2 : -1;
      } else if (*f == 'l') {
        ++longs;
      } else if (*f == 'z' || *f == 'j' || *f == 't') {
        longs = 3;
      } else {
        break;
      }
    }
    char conv = *f;
    // The format ended inside a conversion. The unfinished part is shown as written, and the
    // return keeps the ++f below from stepping past the terminator.
    if (conv == 0) {
      for (const char* p = start; *p != 0; ++p) sink.put(*p);
      return;
    }
    ++f;
    switch (conv) {
      case 'd':
      case 'i': {
        long long v = longs >= 2   ? va_arg(args.ap, long long)
                      : longs == 1 ? va_arg(args.ap, long)
                                   : va_arg(args.ap, int);
        // Arguments narrower than int arrive promoted to int, so they are read as int and cut down
        // here: "%hhd" with 200 prints -56.
        if (longs == -1) v = static_cast<short>(v);
        if (longs == -2) v = static_cast<signed char>(v);
        // Negating in unsigned arithmetic also works for the lowest long long, whose positive
        // value does not fit the signed type. For -5 the result is 5.
        unsigned long long mag = v < 0 ? 0ull - static_cast<unsigned long long>(v) : v;
        put_number(sink, field, mag, v < 0, 10, false, nullptr);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        unsigned long long v = longs >= 2   ? va_arg(args.ap, unsigned long long)
                               : longs == 1 ? va_arg(args.ap, unsigned long)
                                            : va_arg(args.ap, unsigned);
        if (longs == -1) v = static_cast<unsigned short>(v);
        if (longs == -2) v = static_cast<unsigned char>(v);
        unsigned base = conv == 'u' ? 10 : conv == 'o' ? 8 : 16;
        const char* prefix = nullptr;
        // As in C, a zero value gets no 0x prefix.
        if (field.alternate && v != 0) prefix = conv == 'x' ? "0x" : conv == 'X' ? "0X" : nullptr;
        if (field.alternate && conv == 'o') prefix = "0";
        put_number(sink, field, v, false, base, conv == 'X', prefix);
        break;
      }
      case 'c': {
        char c[2] = {static_cast<char>(va_arg(args.ap, int)), 0};
        Field s = field;
        s.precision = 1;
        // put_text would take a zero character for the end of the text, so it is written here
        // directly, with the same padding around it.
        if (c[0] == 0) {
          int fill = s.width > 1 ? s.width - 1 : 0;
          if (!s.left) pad(sink, fill, ' ');
          sink.put(0);
          if (s.left) pad(sink, fill, ' ');
        } else {
          put_text(sink, s, c);
        }
        break;
      }
      case 's':
        put_text(sink, field, va_arg(args.ap, const char*));
        break;
      case 'p': {
        Field s = field;
        put_number(sink, s, reinterpret_cast<uintptr_t>(va_arg(args.ap, void*)), false, 16, false,
                   "0x");
        break;
      }
      case '%':
        sink.put('%');
        break;
      default:
        // Unknown conversion: shown as written, like a literal.
        for (const char* p = start; p != f; ++p) sink.put(*p);
        break;
    }
  }
}

void format_to(Sink<char16_t>& sink, const char16_t* f, Args& args) {
  while (*f != 0) {
    if (*f != u'%') {
      sink.put(*f++);
      continue;
    }
    const char16_t* start = f++;
    Field field;
    f = parse_field(f, field, args, true);
    bool wide64 = false;
    while (*f == u'l' || *f == u'L') {
      wide64 = true;
      ++f;
    }
    char16_t conv = *f;
    if (conv == 0) {
      for (const char16_t* p = start; *p != 0; ++p) sink.put(*p);
      return;
    }
    ++f;
    switch (conv) {
      case u'd':
      case u'i': {
        long long v = wide64 ? va_arg(args.ap, long long) : va_arg(args.ap, int);
        unsigned long long mag = v < 0 ? 0ull - static_cast<unsigned long long>(v) : v;
        put_number(sink, field, mag, v < 0, 10, false, nullptr);
        break;
      }
      case u'u':
      case u'x':
      case u'X': {
        unsigned long long v =
            wide64 ? va_arg(args.ap, unsigned long long) : va_arg(args.ap, unsigned);
        Field s = field;
        if (conv == u'X') s.zero = true;  // %X pads with zeros in the UEFI print library
        put_number(sink, s, v, false, conv == u'u' ? 10 : 16, conv == u'X', nullptr);
        break;
      }
      case u'c': {
        char16_t c[2] = {static_cast<char16_t>(va_arg(args.ap, int)), 0};
        Field s = field;
        s.precision = 1;
        put_text(sink, s, c);
        break;
      }
      case u's':
      case u'S':
        put_text(sink, field, va_arg(args.ap, const char16_t*));
        break;
      case u'a':
        put_utf8_as_wide(sink, field, va_arg(args.ap, const char*));
        break;
      case u'r': {
        uint64_t status = va_arg(args.ap, uint64_t);
        const char* name = efi_status_name(EfiStatus(status));
        if (name != nullptr) {
          put_utf8_as_wide(sink, field, name);
        } else {
          Field s;
          s.width = 16;
          s.zero = true;
          put_number(sink, s, status, false, 16, true, nullptr);
        }
        break;
      }
      case u'p': {
        Field s;
        s.width = 16;
        s.zero = true;
        put_number(sink, s, reinterpret_cast<uintptr_t>(va_arg(args.ap, void*)), false, 16, true,
                   nullptr);
        break;
      }
      case u'%':
        sink.put(u'%');
        break;
      default:
        for (const char16_t* p = start; p != f; ++p) sink.put(*p);
        break;
    }
  }
}

struct StatusName {
  uint64_t status;
  const char* name;
};

// Status names as the UEFI print library shows them for %r.
constexpr StatusName kStatusNames[] = {
    {0, "Success"},
    {1, "Warning Unknown Glyph"},
    {2, "Warning Delete Failure"},
    {3, "Warning Write Failure"},
    {4, "Warning Buffer Too Small"},
    {5, "Warning Stale Data"},
    {EFI_ERROR_BIT | 1, "Load Error"},
    {EFI_ERROR_BIT | 2, "Invalid Parameter"},
    {EFI_ERROR_BIT | 3, "Unsupported"},
    {EFI_ERROR_BIT | 4, "Bad Buffer Size"},
    {EFI_ERROR_BIT | 5, "Buffer Too Small"},
    {EFI_ERROR_BIT | 6, "Not Ready"},
    {EFI_ERROR_BIT | 7, "Device Error"},
    {EFI_ERROR_BIT | 8, "Write Protected"},
    {EFI_ERROR_BIT | 9, "Out of Resources"},
    {EFI_ERROR_BIT | 10, "Volume Corrupt"},
    {EFI_ERROR_BIT | 11, "Volume Full"},
    {EFI_ERROR_BIT | 12, "No Media"},
    {EFI_ERROR_BIT | 13, "Media changed"},
    {EFI_ERROR_BIT | 14, "Not Found"},
    {EFI_ERROR_BIT | 15, "Access Denied"},
    {EFI_ERROR_BIT | 16, "No Response"},
    {EFI_ERROR_BIT | 17, "No mapping"},
    {EFI_ERROR_BIT | 18, "Time out"},
    {EFI_ERROR_BIT | 19, "Not started"},
    {EFI_ERROR_BIT | 20, "Already started"},
    {EFI_ERROR_BIT | 21, "Aborted"},
    {EFI_ERROR_BIT | 22, "ICMP Error"},
    {EFI_ERROR_BIT | 23, "TFTP Error"},
    {EFI_ERROR_BIT | 24, "Protocol Error"},
    {EFI_ERROR_BIT | 25, "Incompatible Version"},
    {EFI_ERROR_BIT | 26, "Security Violation"},
    {EFI_ERROR_BIT | 27, "CRC Error"},
    {EFI_ERROR_BIT | 28, "End of Media"},
    {EFI_ERROR_BIT | 31, "End of File"},
    {EFI_ERROR_BIT | 32, "Invalid Language"},
    {EFI_ERROR_BIT | 33, "Compromised Data"},
};

// Formats with a copy of `args`, so the caller's list stays as it was.
template <typename Char>
void format_copy(Sink<Char>& sink, const Char* format, va_list args) {
  // Where va_list is an array type, the parameter is really a pointer to the caller's list, and
  // reading from it directly would move that list on.
  Args copy;
  va_copy(copy.ap, args);
  format_to(sink, format, copy);
  va_end(copy.ap);
}

// Shared body of format_narrow and format_wide. A null buffer only measures; the returned length
// leaves out the terminator, so a buffer for the whole text needs one unit more.
template <typename Char>
size_t format_buffer(Char* out, size_t capacity, const Char* format, va_list args) {
  BufferSink<Char> sink(out, capacity);
  format_copy(sink, format, args);
  sink.terminate();
  return sink.count();
}

}  // namespace

const char* efi_status_name(EfiStatus status) {
  for (const StatusName& entry : kStatusNames) {
    if (entry.status == status.code()) return entry.name;
  }
  return nullptr;
}

// A null pointer counts as an empty string.
size_t wide_length(const char16_t* text) {
  size_t n = 0;
  while (text != nullptr && text[n] != 0) ++n;
  return n;
}

void vprint(Console& console, const char* format, va_list args) {
  // The sink's destructor writes the last chunk when this function returns.
  ConsoleSink<char> sink(console);
  format_copy(sink, format, args);
}

void print(Console& console, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(console, format, args);
  va_end(args);
}

void vwprint(Console& console, const char16_t* format, va_list args) {
  ConsoleSink<char16_t> sink(console);
  format_copy(sink, format, args);
}

void wprint(Console& console, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  vwprint(console, format, args);
  va_end(args);
}

size_t format_narrow(char* out, size_t capacity, const char* format, va_list args) {
  return format_buffer(out, capacity, format, args);
}

size_t format_wide(char16_t* out, size_t capacity, const char16_t* format, va_list args) {
  return format_buffer(out, capacity, format, args);
}

size_t snformat(char* out, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // format_narrow reads from a copy, so this list still has to be ended here.
  size_t n = format_narrow(out, capacity, format, args);
  va_end(args);
  return n;
}

}  // namespace ec
