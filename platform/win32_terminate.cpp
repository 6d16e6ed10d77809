// The product throws no exception, and one that escaped would end the
// process whatever handler runs. libstdc++'s default handler demangles the
// exception's type name for a console this program does not have; this one
// ends the process at once, and keeps the demangler (some 45 KB) out of the
// executable.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
