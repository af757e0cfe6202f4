#include "viewer/document/DecidedPages.h"

#include <unistd.h>

#include <algorithm>
#include <span>
#include <string>

#include "platform/HelperProcess.h"
#include "platform/MappedFile.h"
#include "platform/ProgramFolder.h"
#include "platform/SecureWipe.h"
#include "viewer/document/HelperDocument.h"
#include "viewer/document/PageCopyWire.h"

namespace {

std::mutex g_setupMutex;
PageCopierSetup g_setup;

PageCopierSetup SetupNow() {
  const std::lock_guard<std::mutex> hold(g_setupMutex);
  PageCopierSetup setup = g_setup;
  if (setup.program.isEmpty())
    setup.program = platform::PathBesideProgram(QStringLiteral(OVIDEX_PAGECOPIER_FILE));
  return setup;
}

std::span<const std::uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The bound of one answer: the first opens the document, which takes time
// growing with its size (4 s more for each MiB, at most 3 minutes), each
// after it what its page holds.
platform::HelperLimits LimitsOf(const PageCopierSetup& setup, bool opens, std::size_t size,
                                const std::atomic<bool>* stop) {
  platform::HelperLimits limits;
  limits.stop = stop;
  limits.answerCap = pagewire::MostAnswerBytes(size);
  if (setup.limit.count() > 0) {
    limits.timeLimit = setup.limit;
    return limits;
  }
  using std::chrono::milliseconds;
  constexpr milliseconds kPerMiB{4000}, kMost{180000};
  const auto mib = static_cast<std::int64_t>(std::min<std::size_t>(size >> 20, 1 << 10));
  const milliseconds cpu = opens ? std::min(kMost, CDecidedPages::kPageCopyCpu + kPerMiB * mib)
                                 : CDecidedPages::kPageCopyCpu;
  limits.cpuLimit = cpu;
  limits.timeLimit = 2 * cpu;
  return limits;
}

PageCopyFault FaultOf(platform::HelperFailure failure) {
  switch (failure) {
    case platform::HelperFailure::TimedOut:
      return PageCopyFault::TimedOut;
    case platform::HelperFailure::Died:
      return PageCopyFault::Crashed;
    case platform::HelperFailure::TooLarge:  // garbled, as an answer of no known kind
      return PageCopyFault::Unreadable;
    case platform::HelperFailure::None:
    case platform::HelperFailure::Stopped:
    case platform::HelperFailure::NotStarted:
      break;
  }
  return PageCopyFault::NotRun;
}

// A descriptor of the document for a copier: the file's own, else a memory
// file holding its bytes; -1 when neither can be had.
int CopierDescriptor(const platform::MappedFile* file) {
  const std::uint8_t* data = file != nullptr ? file->data() : nullptr;
  const std::size_t size = file != nullptr ? file->size() : 0;
  const int fd = HelperDocumentDescriptor(file, data, size, true);
  return fd >= 0 ? fd : HelperDocumentDescriptor(file, data, size, false);
}

// Starts a copier of file in session with opening; false when it could not
// start.
bool StartCopier(platform::HelperSession& session, const platform::MappedFile* file,
                 const std::string& opening) {
  const PageCopierSetup setup = SetupNow();
  const int fd = CopierDescriptor(file);
  const bool started =
      fd >= 0 && !setup.program.isEmpty() && session.Start(setup.program, BytesOf(opening), fd);
  if (fd >= 0) ::close(fd);
  return started;
}

}  // namespace

std::optional<std::string> CopierSignatureAnswer(const platform::MappedFile* file,
                                                 const QByteArray& password,
                                                 const std::atomic<bool>* stop) {
  const PageCopierSetup setup = SetupNow();
  const std::size_t size = file != nullptr ? file->size() : 0;
  std::string opening = HelperOpening(password, size);
  platform::HelperSession session;
  const bool started = StartCopier(session, file, opening);
  std::optional<std::string> answer;
  if (started) {
    const std::string request(1, pagewire::kSignaturesTag);
    answer = session.Ask(BytesOf(request), pagewire::AnswerSize, LimitsOf(setup, true, size, stop));
  }
  session.End();
  securewipe::Zero(opening.data(), opening.size());
  if (answer && (answer->empty() || (*answer)[0] != pagewire::kSignaturesTag)) answer.reset();
  return answer;
}

void SetPageCopierSetup(const PageCopierSetup& setup) {
  const std::lock_guard<std::mutex> hold(g_setupMutex);
  g_setup = setup;
}

CDecidedPages::CDecidedPages(std::shared_ptr<const platform::MappedFile> file, int pageCount)
    : m_file(std::move(file)), m_pageCount(pageCount) {}

CDecidedPages::CDecidedPages(std::shared_ptr<const platform::MappedFile> file, QByteArray password,
                             int pageCount)
    : CDecidedPages(std::move(file), pageCount) {
  Start(password);
  securewipe::Wipe(password);
}

void CDecidedPages::Start(const QByteArray& password) {
  if (m_worker.joinable()) return;
  m_restartable = password.isEmpty();
  std::string opening = HelperOpening(password, m_file != nullptr ? m_file->size() : 0);
  // Started here, so that the password has gone to the copier, and is
  // wiped here, by the time the caller wipes its own. One started ahead
  // had no password: it serves a document without one.
  if (!m_restartable || !m_session.Running()) StartSession(opening);
  if (!m_restartable) securewipe::Zero(opening.data(), opening.size());
  m_worker = std::thread(&CDecidedPages::Work, this, std::move(opening));
}

CDecidedPages::~CDecidedPages() {
  m_stop = true;
  {
    const std::lock_guard<std::mutex> hold(m_mutex);
    m_ended = true;
  }
  m_changed.notify_all();
  if (m_worker.joinable()) m_worker.join();
}

void CDecidedPages::SetArrived(std::function<void()> arrived) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  m_arrived = std::move(arrived);
}

CDecidedPages::State CDecidedPages::StateOf(const Key& key, QByteArray& pdf) {
  const auto done = m_done.find(key);
  if (done != m_done.end()) {
    if (!done->second.ok) return State::Failed;
    pdf = std::move(done->second.pdf);
    m_done.erase(done);
    return State::Ready;
  }
  return m_ended ? State::Failed : State::Pending;
}

void CDecidedPages::Ask(const Key& key) {
  if (m_working == key) return;
  m_asked.erase(std::remove(m_asked.begin(), m_asked.end(), key), m_asked.end());
  m_asked.push_front(key);
  m_changed.notify_all();
}

CDecidedPages::State CDecidedPages::Take(int index, DrawnFor purpose, QByteArray& pdf) {
  pdf.clear();
  const Key key = KeyOf(index, purpose);
  const std::lock_guard<std::mutex> hold(m_mutex);
  const State state = StateOf(key, pdf);
  if (state == State::Pending) Ask(key);
  return state;
}

void CDecidedPages::AskAhead(int index, DrawnFor purpose) {
  const Key key = KeyOf(index, purpose);
  const std::lock_guard<std::mutex> hold(m_mutex);
  if (m_done.count(key) == 0 && !m_ended) Ask(key);
}

bool CDecidedPages::Pending(int index, DrawnFor purpose) {
  const Key key = KeyOf(index, purpose);
  const std::lock_guard<std::mutex> hold(m_mutex);
  if (m_jobForgone.count(key) > 0) return false;
  const auto done = m_done.find(key);
  if (done != m_done.end()) return done->second.ok;
  return !m_ended;
}

bool CDecidedPages::Page(int index, DrawnFor purpose, QByteArray& pdf) {
  pdf.clear();
  const Key key = KeyOf(index, purpose);
  std::unique_lock<std::mutex> hold(m_mutex);
  for (;;) {
    const State state = StateOf(key, pdf);
    if (state == State::Ready) return true;
    if (JobGivesUp()) {
      m_jobForgone.insert(key);
      return false;
    }
    if (state == State::Failed) return false;
    Ask(key);
    if (!m_jobWait) {
      m_changed.wait(hold);
      continue;
    }
    const CopyWait wait = m_jobWait;
    hold.unlock();
    const bool waited = wait([this, key] {
      const std::lock_guard<std::mutex> look(m_mutex);
      return m_ended || m_done.count(key) > 0 || m_copierFailures != m_jobFailuresSeen;
    });
    hold.lock();
    // A job stopped meanwhile draws what it still draws without copies.
    if (!waited) m_jobGaveUp = true;
  }
}

bool CDecidedPages::JobGivesUp() {
  // A refused page says nothing of the next; a copier that timed out,
  // crashed or could not run while the job waited (for any page, the
  // screen's included) would hold each page of the job again.
  if (m_jobWait && m_copierFailures != m_jobFailuresSeen) m_jobGaveUp = true;
  return m_jobGaveUp;
}

void CDecidedPages::BeginJob(CopyWait wait) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  m_jobWait = std::move(wait);
  m_jobFailuresSeen = m_copierFailures;
  m_jobGaveUp = false;
  m_jobForgone.clear();
}

void CDecidedPages::EndJob() {
  const std::lock_guard<std::mutex> hold(m_mutex);
  m_jobWait = nullptr;
  m_jobGaveUp = false;
  m_jobForgone.clear();
}

PageCopyFault CDecidedPages::TakeFault() {
  const std::lock_guard<std::mutex> hold(m_mutex);
  if (m_faultTold || m_fault == PageCopyFault::None) return PageCopyFault::None;
  m_faultTold = true;
  return m_fault;
}

bool CDecidedPages::StartSession(const std::string& opening) {
  return StartCopier(m_session, m_file.get(), opening);
}

platform::HelperSession CDecidedPages::StartAhead(const platform::MappedFile* file) {
  platform::HelperSession session;
  StartCopier(session, file, HelperOpening({}, file != nullptr ? file->size() : 0));
  return session;
}

void CDecidedPages::UseStartedAhead(platform::HelperSession&& session) {
  if (!m_worker.joinable()) m_session = std::move(session);
}

void CDecidedPages::Work(std::string opening) {
  const std::size_t size = m_file != nullptr ? m_file->size() : 0;
  platform::HelperSession& session = m_session;
  bool opens = true;  // the next answer opens the document
  const auto start = [&] {
    opens = true;
    return StartSession(opening);
  };
  // Started once already (Start); again only without a password.
  bool mayStart = m_restartable;
  PageCopyFault lastFault = PageCopyFault::NotRun;
  for (;;) {
    Key key;
    {
      std::unique_lock<std::mutex> hold(m_mutex);
      m_changed.wait(hold, [this] { return m_stop.load() || !m_asked.empty(); });
      if (m_stop) break;
      key = m_asked.front();
      m_asked.pop_front();
      m_working = key;
    }
    Result result;
    PageCopyFault fault = PageCopyFault::None;
    if (!session.Running() && (!mayStart || !start())) {
      fault = lastFault;
      mayStart = false;
    } else {
      std::string request;
      fieldwire::WireWriter out(request);
      out.U8(pagewire::kPageTag);
      out.U32(static_cast<std::uint32_t>(key.first));
      out.U8(static_cast<std::uint8_t>(key.second));
      out.U32(static_cast<std::uint32_t>(m_pageCount));
      platform::HelperFailure failure = platform::HelperFailure::None;
      const auto answer = session.Ask(BytesOf(request), pagewire::AnswerSize,
                                      LimitsOf(SetupNow(), opens, size, &m_stop), &failure);
      if (failure == platform::HelperFailure::Stopped) break;
      opens = false;
      if (!answer) {
        fault = lastFault = FaultOf(failure);
        // The password went with the copier: only a document without one
        // can be opened again, for the pages after this one.
        mayStart = m_restartable;
      } else {
        result.ok = Decoded(*answer, result.pdf);
        if (!result.ok) fault = PageCopyFault::Unreadable;
      }
    }
    // Nothing of the opening is needed once no copier can start again.
    if (!mayStart || !m_restartable) securewipe::Zero(opening.data(), opening.size());
    std::function<void()> arrived;
    {
      const std::lock_guard<std::mutex> hold(m_mutex);
      m_working.reset();
      // Copies nobody took are dropped after a while: the view takes its
      // own at once.
      if (m_done.size() >= kKeptCopies) m_done.clear();
      m_done[key] = std::move(result);
      if (fault != PageCopyFault::None && m_fault == PageCopyFault::None) m_fault = fault;
      if (fault != PageCopyFault::None && fault != PageCopyFault::Unreadable) ++m_copierFailures;
      if (!mayStart && !session.Running()) m_ended = true;
      arrived = m_arrived;
    }
    m_changed.notify_all();
    if (arrived) arrived();
  }
  securewipe::Zero(opening.data(), opening.size());
}

bool CDecidedPages::Decoded(const std::string& answer, QByteArray& pdf) {
  fieldwire::WireReader in(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size());
  std::uint8_t tag = 0;
  const std::uint8_t* bytes = nullptr;
  std::size_t length = 0;
  if (!in.U8(tag) || tag != pagewire::kPageTag || !in.Bytes(bytes, length) || !in.AtEnd() ||
      length == 0)
    return false;
  pdf = QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
  return true;
}
