/*
 * Turns the return addresses given by backtrace() into numbered lines of text, asking libdwfl for
 * the function and source position of each. The addresses are collected first; then one symbol
 * session is opened for all the lines and ended on return. On systems other than Linux the text is
 * empty.
 */
#include "services/native_stack_trace.h"

#include <QStringList>

#include <cstdlib>
#include <memory>
#include <vector>

#if defined(__linux__)
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>
#endif

namespace quorvel {

#if defined(__linux__)

namespace {

QString demangled(const char* name) {
  if (name == nullptr) return QStringLiteral("??");
  int status = 0;
  // The demangler allocates its result with malloc, so free releases it. A name it rejects gives a
  // nonzero status and is returned as it is.
  std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                    &std::free);
  return QString::fromUtf8(status == 0 && plain ? plain.get() : name);
}

// A session over this process's own modules, ended with the object.
class ProcessSymbols {
 public:
  ProcessSymbols() {
    // The session keeps pointers to the callbacks and to this path, so both are static and outlive
    // it.
    static char* debugPath = nullptr;
    static const Dwfl_Callbacks callbacks = {
        dwfl_linux_proc_find_elf,
        dwfl_standard_find_debuginfo,
        nullptr,
        &debugPath,
    };
    _dwfl = dwfl_begin(&callbacks);
    if (_dwfl == nullptr) return;
    if (dwfl_linux_proc_report(_dwfl, getpid()) != 0 || dwfl_report_end(_dwfl, nullptr, nullptr) != 0) {
      dwfl_end(_dwfl);
      _dwfl = nullptr;
    }
  }
  ~ProcessSymbols() {
    if (_dwfl != nullptr) dwfl_end(_dwfl);
  }
  ProcessSymbols(const ProcessSymbols&) = delete;
  ProcessSymbols& operator=(const ProcessSymbols&) = delete;

  QString frame(int index, void* address) const {
    // A return address points after its call: look up the call itself.
    const auto pc = reinterpret_cast<Dwarf_Addr>(address) - 1;
    QString function = QStringLiteral("??");
    QString place;
    if (_dwfl != nullptr) {
      if (Dwfl_Module* module = dwfl_addrmodule(_dwfl, pc)) {
        function = demangled(dwfl_module_addrname(module, pc));
        if (Dwfl_Line* line = dwfl_module_getsrc(module, pc)) {
          int number = 0;
          int column = 0;
          const char* file = dwfl_lineinfo(line, nullptr, &number, &column, nullptr, nullptr);
          if (file != nullptr && number > 0) {
            place = QStringLiteral("%1:%2:%3").arg(QString::fromUtf8(file)).arg(number).arg(column);
          }
        }
      }
    }
    // This is the address looked up, one below the return address: 0x401005 is written as
    // 0x401004.
    if (place.isEmpty()) place = QStringLiteral("0x%1").arg(static_cast<qulonglong>(pc), 0, 16);
    return QStringLiteral("#%1 %2 in %3").arg(index).arg(place, function);
  }

 private:
  Dwfl* _dwfl = nullptr;
};

}  // namespace

// The frames before the caller's: this function's own, and under
// AddressSanitizer or ThreadSanitizer before it the sanitizer's own stand-in
// for backtrace().
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kOwnFrames = 2;
#else
constexpr int kOwnFrames = 1;
#endif

QString nativeStackText(int skip, int maximum) {
  if (maximum <= 0) return {};
  // With a maximum of 64, a skip of 0 and one own frame, 65 addresses are asked for and the first
  // is left out, so 64 remain.
  const int wanted = maximum + skip + kOwnFrames;
  std::vector<void*> addresses(static_cast<size_t>(wanted));
  const int count = backtrace(addresses.data(), wanted);
  const ProcessSymbols symbols;
  QStringList lines;
  for (int i = skip + kOwnFrames; i < count; ++i)
    lines.append(symbols.frame(i - skip - kOwnFrames, addresses[static_cast<size_t>(i)]));
  return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

#else

QString nativeStackText(int, int) { return {}; }

#endif

}  // namespace quorvel
