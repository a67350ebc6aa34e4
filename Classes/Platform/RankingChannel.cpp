/*
 * Sits in front of another host channel and adds the online ranking to the calls passing through.
 * Entering the title or result screen gets a ticket, whose seed is laid for the next ride. When
 * that ride reports its distance, its replay joins a stored queue under the ticket, and sendNext()
 * submits the queue one run at a time. Answers arrive through transport callbacks that hold a bare
 * this, so the channel must outlive them. poll() has to be called regularly to drive the transport
 * and the retries.
 */
#include "Platform/RankingChannel.h"

#include <chrono>
#include <cstring>

#include "Game/GameLayer.h"
#include "Game/GameScene.h"
#include "Game/GameWorld.h"
#include "Game/GhostTrack.h"
#include "Game/RunReplay.h"
#include "Screens/TitleLayer.h"
#include "Utils/PrivateUserDefault.h"
#include "Utils/RandomHelper.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"

namespace {

constexpr const char* kTag = "ranking";
constexpr int kTitleScreen = 1;
constexpr int kResultScreen = 2;
constexpr int kMaxNameCharacters = 20;

// The steady clock does not jump when the system time is changed, so a retry is neither skipped
// nor put off. Its values mean nothing in another session and must not be stored.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string key(const char* name)
{
    return PrivateUserDefault::getKeyName(name);
}

/// One run a line: "ticket<TAB>metres<TAB>replay", the replay's line ends and the escape itself
/// escaped, so that the queue is one string in the store.
std::string escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // Escaping the sign itself keeps a literal "%0A" in a replay apart from a line end: it is
        // stored as "%250A" and comes back as "%0A".
        if (c == '%')
            out += "%25";
        else if (c == '\n')
            out += "%0A";
        else if (c == '\t')
            out += "%09";
        else
            out += c;
    }
    return out;
}

std::string unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A sign with fewer than two characters after it is copied as it stands. Codes other than
        // 0A and 09 give the sign itself, which is how "%25" is read.
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string code = text.substr(i + 1, 2);
            out += code == "0A" ? '\n' : code == "09" ? '\t' : '%';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

void storeQueue(const std::vector<RankingChannel::Pending>& queue)
{
    std::string text;
    for (const RankingChannel::Pending& run : queue) {
        text += run.ticket + "\t" + std::to_string(run.metres) + "\t" + escape(run.replay) + "\n";
    }
    PrivateUserDefault::setValue(key(RankingChannel::kQueueKey), text);
}

/// Code points of UTF-8 `text`, or nullopt when it is not UTF-8.
std::optional<std::vector<uint32_t>> codePoints(const std::string& text)
{
    std::vector<uint32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length; 0 marks a byte that cannot start a character.
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xE  ? 3
                           : (lead >> 3) == 0x1E ? 4
                                                 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) return std::nullopt;
        // The mask keeps the lead byte's payload, and each following byte adds six bits. For the
        // bytes C3 A9 the length is 2, the mask 0x1F leaves 3, and 3 << 6 | 0x29 is 0xE9.
        uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            point = (point << 6) | (next & 0x3F);
        }
        out.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

/// Control, invisible and direction-changing characters make a name read as another.
bool isRefusedInName(uint32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xD800 && c <= 0xDFFF);
}

// Null unless a GameScene with a layer is running; callers must check.
const GameWorld* runningWorld()
{
    const auto* play = dynamic_cast<const GameScene*>(engine::Director::getInstance()->getRunningScene());
    const GameLayer* layer = play ? play->getGameLayer() : nullptr;
    return layer ? layer->getWorld() : nullptr;
}

}  // namespace

RankingChannel::RankingChannel(HostChannel& inner, RankingTransport& transport, RankingView& view,
                               std::function<void(const std::string&)> print)
    : inner_(inner), transport_(transport), view_(view), print_(std::move(print))
{
}

void RankingChannel::callVoid(const HostCall& call)
{
    const std::string function = call.function;
    // Null when there is no argument or the first is not an int, so a call of another shape is
    // passed on without being acted on.
    const int* first = call.args.empty() ? nullptr : std::get_if<int>(&call.args[0]);
    // Answered here and not passed on: the inner channel never sees this call, hence the log line
    // in its place.
    if (function == "rankingShowLeaderBoard") {
        engine::logDebug("NativeInterface", "%s", DesktopHost::describe(call).c_str());
        showBoard();
        return;
    }
    inner_.callVoid(call);
    if (function == "onSceneEnter" && first) onScreen(*first);
    if (function == "rankingReportScore" && !call.args.empty()) {
        if (const auto* metres = std::get_if<long long>(&call.args[0])) report(*metres);
    }
}

void RankingChannel::onScreen(int code)
{
    if (code == kTitleScreen) {
        // Back on the title the raced ghost is done with; the best run's (if ghosts are on) is next.
        if (GhostTrack::getRaced()) GhostTrack::setRaced(std::nullopt);
    }
    if (code != kTitleScreen && code != kResultScreen) return;
    // A ticket whose seed a ride has taken is used up, reported or left.
    if (ticket_ && ticketLaid_ && !(RandomHelper::isSeedPending() && RandomHelper::getSeed() == ticket_->seed)) {
        ticket_.reset();
        ticketLaid_ = false;
    }
    if (ticket_) {
        layTicketSeed();
    } else {
        askTicket();
    }
    sendNext();
}

void RankingChannel::askTicket()
{
    // One request at a time: entering title and result in quick succession must not fetch two
    // tickets.
    if (askingTicket_) return;
    askingTicket_ = true;
    // Asks the next poll() to wait for this answer, so that the ticket has a chance to arrive
    // before a ride starts.
    waitTicket_ = ticketWaitMs_ > 0;
    transport_.requestTicket(getKey(), [this](const RankingAnswer& answer, const RankingTicket& ticket) {
        askingTicket_ = false;
        if (!answer.ok()) {
            engine::log(engine::LogPriority::Info, kTag, "no ticket for the next run (%s): it stays local",
                        answer.status ? answer.error.c_str() : "the server cannot be reached");
            // A key the server no longer knows (its data started afresh): the next ticket makes a new one.
            if (answer.status == 403) PrivateUserDefault::setValue(key(kPlayerKey), std::string());
            return;
        }
        // The key must be stored before sendNext() below, which sends nothing while the key is
        // empty.
        if (!ticket.newKey.empty()) PrivateUserDefault::setValue(key(kPlayerKey), ticket.newKey);
        ticket_ = ticket;
        engine::logDebug(kTag, "ticket for the next run: seed %u", ticket.seed);
        layTicketSeed();
        // The server is there: whatever waits goes now.
        retryAtMs_ = 0;
        sendNext();
    });
}

void RankingChannel::layTicketSeed()
{
    // Only the title and the result screen lead into a ride, and a ride lays its road from the seed
    // waiting then; a late ticket waits for the run after.
    const auto* play = dynamic_cast<const GameScene*>(engine::Director::getInstance()->getRunningScene());
    // During play the ticket is kept but not marked as laid, so the next title or result screen
    // lays its seed instead of discarding it.
    if (!ticket_ || play) return;
    RandomHelper::setSeed(ticket_->seed);
    ticketLaid_ = true;
}

void RankingChannel::report(long long metres)
{
    const GameWorld* world = runningWorld();
    // Without a running game or a recorded step there is no replay to send, and the report is
    // dropped.
    if (!world || world->getReplay().steps == 0) return;
    const RunReplay& replay = world->getReplay();
    // The seed ties the run to the ticket: a ride begun before the ticket came has another seed
    // and is not queued.
    if (!ticket_ || replay.seed != ticket_->seed) {
        print("ranking: run of " + std::to_string(metres) + " m stays local (it rode no ticket)");
        return;
    }
    std::vector<Pending> queue = pending();
    queue.push_back({ticket_->ticket, replay.format(), metres});
    // Stored before anything is sent, so the run stays in the queue until it is answered. The
    // ticket is then dropped, as it stands for one run only.
    storeQueue(queue);
    ticket_.reset();
    ticketLaid_ = false;
    sendNext();
}

// Reads the queue back from the store. The line "T1<TAB>1500<TAB>a%0Ab" gives ticket T1, 1500
// metres and a replay of two lines, a and b. Lines with fewer than two tabs are skipped, and an
// empty store gives an empty queue.
std::vector<RankingChannel::Pending> RankingChannel::pending()
{
    std::vector<Pending> queue;
    const std::string text = PrivateUserDefault::getValue(key(kQueueKey), "");
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos) continue;
        Pending run;
        run.ticket = line.substr(0, tab1);
        run.metres = std::atoll(line.substr(tab1 + 1, tab2 - tab1 - 1).c_str());
        run.replay = unescape(line.substr(tab2 + 1));
        queue.push_back(std::move(run));
    }
    return queue;
}

void RankingChannel::sendNext()
{
    // A single submission is under way at a time, and none starts before the retry time; 0 means
    // no waiting.
    if (sending_ || nowMs() < retryAtMs_) return;
    const std::vector<Pending> queue = pending();
    const std::string player = getKey();
    if (queue.empty() || player.empty()) return;
    // Set before the call: if the callback ran within submitRun, setting it afterwards would leave
    // the channel blocked.
    sending_ = true;
    const Pending run = queue.front();
    transport_.submitRun(
        run.ticket, player, getName(), run.replay, [this, run](const RankingAnswer& answer, long long id) {
            sending_ = false;
            // The run stays at the head of the queue, and returning here holds back the runs
            // behind it until the retry time passes or a new ticket arrives.
            if (answer.isPassing()) {
                engine::log(engine::LogPriority::Info, kTag, "run of %lld m kept to send later (%s)", run.metres,
                            answer.status ? answer.error.c_str() : "the server cannot be reached");
                retryAtMs_ = nowMs() + kRetryMs;
                return;
            }
            // Taken or refused for good: either way it leaves the queue, so that it is sent once.
            std::vector<Pending> left = pending();
            // The queue is read again because report() may have added runs meanwhile. The ticket
            // check makes sure that only the run just answered is removed.
            if (!left.empty() && left.front().ticket == run.ticket) left.erase(left.begin());
            storeQueue(left);
            if (answer.ok()) {
                print("ranking: run of " + std::to_string(run.metres) + " m sent as run " + std::to_string(id));
            } else {
                print("ranking: run of " + std::to_string(run.metres) + " m refused: " + answer.error);
            }
            sendNext();
        });
}

void RankingChannel::poll()
{
    // Waits at most once per request: the flag is cleared below even if the time runs out, so
    // later frames are not held up.
    if (waitTicket_ && askingTicket_) transport_.settle(ticketWaitMs_);
    waitTicket_ = false;
    transport_.poll();
    if (!sending_ && retryAtMs_ != 0 && nowMs() >= retryAtMs_) sendNext();
}

void RankingChannel::finish(int ms)
{
    transport_.settle(ms);
}

void RankingChannel::showBoard()
{
    RankingView::Request request;
    request.key = getKey();
    request.name = getName();
    for (int place = 1; place <= 3; ++place) {
        // Places count from 1, the array from 0.
        request.localBest[static_cast<std::size_t>(place - 1)] = PrivateUserDefault::getNormalBestScore(place);
    }
    view_.showBoard(request);
}

// Gets the replay and hands it to raceReplay(); a failed fetch or an unreadable replay leaves the
// raced ghost as it was.
void RankingChannel::race(long long run)
{
    transport_.fetchReplay(run, [this, run](const RankingAnswer& answer, const std::string& text) {
        if (!answer.ok() || !raceReplay(text)) {
            engine::log(engine::LogPriority::Info, kTag, "the ghost of run %lld cannot be raced (%s)", run,
                        answer.status ? answer.error.c_str() : "the server cannot be reached");
        }
    });
}

bool RankingChannel::raceReplay(const std::string& text)
{
    RunReplay replay;
    std::string error;
    if (!RunReplayParser::parse(text, "ghost", replay, error)) {
        engine::log(engine::LogPriority::Info, kTag, "%s", error.c_str());
        return false;
    }
    // Set first, so that the ghost is in place when gameStart() runs. While a game is running it
    // is only set, and play is not interrupted.
    GhostTrack::setRaced(replay);
    engine::log(engine::LogPriority::Info, kTag, "racing the ghost of a %lld m run", replay.metres);
    if (!dynamic_cast<const GameScene*>(engine::Director::getInstance()->getRunningScene())) {
        TitleLayer::gameStart(GameMode::Normal);
    }
    return true;
}

bool RankingChannel::setName(const std::string& name)
{
    const std::optional<std::vector<uint32_t>> points = codePoints(name);
    // Characters and bytes are limited separately, since one code point takes up to four bytes: 20
    // of them can fill 80. On refusal the stored name stays unchanged.
    if (!points || points->empty() || points->size() > kMaxNameCharacters || name.size() > kMaxNameBytes) return false;
    for (uint32_t c : *points) {
        if (isRefusedInName(c)) return false;
    }
    PrivateUserDefault::setValue(key(kNameKey), name);
    return true;
}

std::string RankingChannel::getName()
{
    const std::string name = PrivateUserDefault::getValue(key(kNameKey), "");
    return name.empty() ? kDefaultName : name;
}

// Empty until a first ticket has brought a key, and again after the server refused the old one;
// runs wait in the queue meanwhile.
std::string RankingChannel::getKey()
{
    return PrivateUserDefault::getValue(key(kPlayerKey), "");
}

std::string RankingChannel::getStoredServer()
{
    return PrivateUserDefault::getValue(key(kServerKey), "");
}

void RankingChannel::setStoredServer(const std::string& url)
{
    PrivateUserDefault::setValue(key(kServerKey), url);
}

void RankingChannel::print(const std::string& line)
{
    if (print_) {
        print_(line);
    } else {
        engine::log(engine::LogPriority::Info, kTag, "%s", line.c_str());
    }
}
