// The terminal console's POSIX body: /dev/tty in raw mode, read, write and poll.
#include "terminal/terminal_console.h"
#include "terminal/terminal_restore_posix.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vex {

namespace {

constexpr char kTerminalPath[] = "/dev/tty";

constexpr std::string_view kSetup =
    "\x1b[?1049h"                        // alternate screen
    "\x1b[?25l"                          // cursor hidden
    "\x1b[?7l"                           // autowrap off
    "\x1b[?1000h\x1b[?1002h\x1b[?1003h"  // mouse: presses, drags, all motion
    "\x1b[?1006h"                        // SGR coordinates
    "\x1b[?2004h"                        // bracketed paste
    "\x1b[>4;1m"                         // modifyOtherKeys
    "\x1b[>1u"                           // kitty keyboard: disambiguate
    // Alt+letter as ESC and the letter: at its defaults xterm sends the letter with
    // its eighth bit set instead, which reads as a typed accented letter. The
    // user's own setting is saved first and put back on the way out.
    "\x1b[?1036s\x1b[?1036h";
constexpr std::string_view kRestore =
    "\x1b[?2026l"                                   // no frame left half-sent
    "\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l"  // mouse off
    "\x1b[?2004l"
    "\x1b[>4m"
    "\x1b[<u"
    "\x1b[?1036r"
    "\x1b[0m"
    "\x1b[?7h"
    "\x1b[?25h"
    "\x1b[?1049l";
// The Linux console has no alternate screen: clear what the program drew instead.
constexpr std::string_view kRestoreLinuxConsole = "\x1b[H\x1b[2J";

// Writes all of bytes to the terminal, waiting while it is full; false when the
// terminal is gone.
bool WriteAll(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  size_t length = bytes.size();
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 1000);
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

struct TerminalConsole::Device {
  int fd = -1;
  std::string out;  // the frame being sent
  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device() {
    if (fd >= 0) ::close(fd);
  }
};

TerminalConsole::TerminalConsole() : device_(std::make_unique<Device>()) {
  // Without a terminal type nothing can be drawn: say so before anything is sent.
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    throw std::runtime_error(std::string("this terminal (TERM=") + (term ? term : "") + ") cannot show the screen");
  }
  const int fd = ::open(kTerminalPath, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    throw std::runtime_error(std::string("cannot open the terminal ") + kTerminalPath + ": " + std::strerror(error));
  }
  device_->fd = fd;

  render_.mode =
      ChooseColourMode(term, std::getenv("COLORTERM"), std::getenv("VEXREF_COLORS"), std::getenv("NO_COLOR"));
  render_.utf8 = LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  decoder_.escapeDelayMs = EscapeDelayFrom(std::getenv("ESCDELAY"));

  // The line-drawing set goes before anything else is restored.
  std::string restore = render_.utf8 ? std::string() : std::string(kLineDrawingOff);
  restore += kRestore;
  if (NamesTerminal(term, "linux")) restore += kRestoreLinuxConsole;

  const TerminalKeys keys = BeginTerminalSession({fd, kTerminalPath, kSetup, restore});
  // Raw mode sends no signals for keys, so the suspend key is the console's to act
  // on. A changed one (stty susp) is honoured where it is a control character: a
  // printable one would leave a letter that cannot be typed.
  if (keys.suspend >= 1 && keys.suspend < 32) suspendKey_.assign(1, static_cast<char>(keys.suspend));
  decoder_.eraseChar = (keys.erase == 8 || keys.erase == 127) ? keys.erase : 127;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  UpdateSize();
}

// The device closes the terminal once it is restored.
TerminalConsole::~TerminalConsole() { TerminalConsole::Restore(); }

void TerminalConsole::UpdateSize() {
  winsize size{};
  int rows = kScreenRows, columns = kScreenColumns;
  if (ioctl(device_->fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
  PlaceOn(rows, columns);
}

void TerminalConsole::ShowFrame() {
  std::string& out = device_->out;
  out.clear();
  RenderFrame(render_, lastScreen_, lastPointer_, out);
  if (!out.empty() && !WriteAll(device_->fd, out)) Vanished();
}

void TerminalConsole::ShowNotice() {
  std::string& out = device_->out;
  out.clear();
  RenderEnlargeNotice(render_, out);
  if (!WriteAll(device_->fd, out)) Vanished();
}

void TerminalConsole::Ring() {
  if (!WriteAll(device_->fd, "\a")) Vanished();
}

void TerminalConsole::ReadAvailable() {
  char buffer[4096];
  for (int rounds = 0; rounds < 16; ++rounds) {
    ssize_t n = ::read(device_->fd, buffer, sizeof buffer);
    if (n > 0) {
      DecodedInput decoded;
      DecodeInput(decoder_, std::string_view(buffer, static_cast<size_t>(n)), NowMs(), decoded);
      Accept(decoded);
      if (static_cast<size_t>(n) < sizeof buffer) return;
      continue;
    }
    if (n == 0) Vanished();
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return;
    Vanished();
  }
}

void TerminalConsole::WaitForInput(int waitMs) {
  pollfd fds[2] = {{device_->fd, POLLIN, 0}, {TerminalWakeFd(), POLLIN, 0}};
  int r = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, waitMs);
  if (r < 0 && errno != EINTR) Vanished();
  if (r > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN)) Vanished();
}

}  // namespace vex
