// The control port across processes: messages from the same user arrive,
// bad peers and bad frames are refused without harm, one application per
// display, stale sockets recovered, the quit signals quit cleanly, a sync
// waits for the application, and a command whose sender gave up is never
// carried out.
#include "app/ControlPort.h"

#include "Message.h"
#include "Messenger.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* kSignature = "application/x-vnd.corvane-port-test";
const uid_t kNobody = 65534;

// One port_app process with its output on pipes.
class App {
public:
	App(const std::string& runtime, const std::string& display, uid_t uid = getuid())
	{
		int in[2], out[2], err[2];
		EXPECT_EQ(0, pipe2(in, O_CLOEXEC));
		EXPECT_EQ(0, pipe2(out, O_CLOEXEC));
		EXPECT_EQ(0, pipe2(err, O_CLOEXEC));
		pid = fork();
		if (pid == 0) {
			dup2(in[0], 0);
			dup2(out[1], 1);
			dup2(err[1], 2);
			setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
			if (uid != getuid() && (setgid(uid) != 0 || setuid(uid) != 0))
				_exit(99);
			execl(PORT_APP, PORT_APP, kSignature, display.c_str(), (char*)NULL);
			_exit(98);
		}
		close(in[0]);
		close(out[1]);
		close(err[1]);
		inFd = in[1];
		outFd = out[0];
		errFd = err[0];
	}

	~App()
	{
		if (pid > 0 && !exited) {
			kill(pid, SIGKILL);
			waitpid(pid, NULL, 0);
		}
		close(inFd);
		close(outFd);
		close(errFd);
	}

	// A line on the application's standard input.
	void Say(const std::string& line)
	{
		std::string text = line + "\n";
		EXPECT_EQ((ssize_t)text.size(), write(inFd, text.data(), text.size()));
	}

	// Reads standard output until a line equal to `line` or the deadline.
	bool WaitForLine(const std::string& line, int timeoutMs = 10000)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
		while (true) {
			size_t end;
			while ((end = output.find('\n', scanned)) != std::string::npos) {
				std::string found = output.substr(scanned, end - scanned);
				scanned = end + 1;
				if (found == line)
					return true;
			}
			int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
				deadline - std::chrono::steady_clock::now()).count();
			if (left <= 0 || !ReadSome(outFd, &output, left))
				return false;
		}
	}

	// Waits for the process to end; its exit status, or -1 on time-out.
	int Wait(int timeoutMs = 10000)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
		while (std::chrono::steady_clock::now() < deadline) {
			int status;
			pid_t done = waitpid(pid, &status, WNOHANG);
			if (done == pid) {
				exited = true;
				Drain();
				return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
			}
			// Output arriving is the only thing worth waking for.
			pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
			if (poll(fds, 2, 20) > 0)
				Drain();
		}
		return -1;
	}

	// Standard error goes out on a thread of the application's own, after
	// lines on standard output written later: waited for.
	bool WaitForError(const std::string& text, int timeoutMs = 10000)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
		while (errors.find(text) == std::string::npos) {
			int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
				deadline - std::chrono::steady_clock::now()).count();
			if (left <= 0 || !ReadSome(errFd, &errors, left))
				return false;
		}
		return true;
	}

	std::string Output() { Drain(); return output; }
	std::string Errors() { Drain(); return errors; }
	pid_t Pid() const { return pid; }

private:
	static bool ReadSome(int fd, std::string* into, int timeoutMs)
	{
		pollfd pfd = {fd, POLLIN, 0};
		if (poll(&pfd, 1, timeoutMs) <= 0)
			return false;
		char buffer[4096];
		ssize_t n = read(fd, buffer, sizeof(buffer));
		if (n <= 0)
			return false;
		into->append(buffer, (size_t)n);
		return true;
	}

	void Drain()
	{
		while (ReadSome(outFd, &output, 0)) {}
		while (ReadSome(errFd, &errors, 0)) {}
	}

	pid_t pid = -1;
	int inFd = -1;
	int outFd = -1;
	int errFd = -1;
	bool exited = false;
	std::string output;
	std::string errors;
	size_t scanned = 0;
};

class ControlPortTest : public testing::Test {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/corvane-port-XXXXXX";
		ASSERT_NE(nullptr, mkdtemp(pattern));
		runtime = pattern;
		display = "port-test-" + std::to_string(getpid());
		setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
		setenv("DISPLAY", display.c_str(), 1);
		socketPath = runtime + "/corvane-dock/application_x-vnd.corvane-port-test@" + display;
	}

	void TearDown() override
	{
		std::string command = "rm -rf '" + runtime + "'";
		EXPECT_EQ(0, system(command.c_str()));
	}

	static status_t Send(uint32 what)
	{
		BMessenger messenger(kSignature);
		BMessage message(what);
		return messenger.SendMessage(&message);
	}

	// Sends raw bytes as one peer and waits until the app has closed it.
	void SendRaw(const std::string& bytes)
	{
		int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		ASSERT_GE(fd, 0);
		sockaddr_un address = {};
		address.sun_family = AF_UNIX;
		strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
		ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
		ASSERT_EQ((ssize_t)bytes.size(), send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
		// The app drops a bad peer: our read then ends.
		pollfd pfd = {fd, POLLIN, 0};
		ASSERT_EQ(1, poll(&pfd, 1, 10000));
		char byte;
		EXPECT_EQ(0, read(fd, &byte, 1));
		close(fd);
	}

	// A peer that connects and then says nothing.
	int Connect()
	{
		int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		EXPECT_GE(fd, 0);
		sockaddr_un address = {};
		address.sun_family = AF_UNIX;
		strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
		EXPECT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
		return fd;
	}

	// True when the app closes `fd` on us without a word.
	static bool DroppedUnanswered(int fd)
	{
		pollfd pfd = {fd, POLLIN, 0};
		if (poll(&pfd, 1, 10000) != 1)
			return false;
		char byte;
		return read(fd, &byte, 1) == 0;
	}

	// Every thread of `pid` asleep: none spins.
	static bool AllThreadsAsleep(pid_t pid)
	{
		std::string dir = "/proc/" + std::to_string(pid) + "/task";
		DIR* tasks = opendir(dir.c_str());
		if (tasks == nullptr)
			return false;
		bool asleep = true;
		while (dirent* task = readdir(tasks)) {
			if (task->d_name[0] == '.')
				continue;
			std::ifstream stat(dir + "/" + task->d_name + "/stat");
			std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
			size_t close = text.rfind(')');
			// The state follows the command name.
			if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'S')
				asleep = false;
		}
		closedir(tasks);
		return asleep;
	}

	static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
		while (!condition()) {
			if (std::chrono::steady_clock::now() >= deadline)
				return false;
			poll(nullptr, 0, 5);
		}
		return true;
	}

	static size_t Count(const std::string& text, const std::string& what)
	{
		size_t count = 0;
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
			count++;
		return count;
	}

	// The status of the one answer frame on `fd`; B_ERROR when none comes.
	static status_t ReadAnswer(int fd)
	{
		std::vector<uint8> bytes;
		uint8 chunk[4096];
		pollfd pfd = {fd, POLLIN, 0};
		while (poll(&pfd, 1, 10000) == 1) {
			ssize_t n = read(fd, chunk, sizeof(chunk));
			if (n <= 0)
				break;
			bytes.insert(bytes.end(), chunk, chunk + n);
		}
		BMessage answer;
		int32 status;
		if (bytes.size() < 4 || answer.Unflatten(bytes.data() + 4, bytes.size() - 4) != B_OK
			|| answer.FindInt32("status", &status) != B_OK)
			return B_ERROR;
		return status;
	}

	static std::string Frame(uint32 length, const std::string& body)
	{
		std::string frame(4, '\0');
		for (int i = 0; i < 4; i++)
			frame[i] = char(length >> (8 * i));
		return frame + body;
	}

	std::string runtime;
	std::string display;
	std::string socketPath;
};

TEST_F(ControlPortTest, OneDisplayHasOneSocketWhateverItIsCalled)
{
	auto path = [](const std::string& name) {
		std::string out, error;
		EXPECT_TRUE(kit::ControlSocketPath(kSignature, name, &out, &error)) << name << error;
		return out;
	};
	std::string local = path(":7");
	for (const char* same : {":7.0", ":7.1", "unix:7", "unix:7.0"})
		EXPECT_EQ(path(same), local) << same;
	for (const char* other : {":70", "box:7", "unixbox:7", ":8"})
		EXPECT_NE(path(other), local) << other;
}

TEST_F(ControlPortTest, MessagesFromTheSameUserArrive)
{
	App app(runtime, display);
	ASSERT_TRUE(app.WaitForLine("ready"));
	struct stat st;
	ASSERT_EQ(0, stat(socketPath.c_str(), &st));
	EXPECT_TRUE(S_ISSOCK(st.st_mode));
	EXPECT_EQ(0600u, st.st_mode & 0777);
	EXPECT_EQ(B_OK, Send(100));
	EXPECT_TRUE(app.WaitForLine("got 100"));
	EXPECT_EQ(B_OK, Send(101));
	EXPECT_TRUE(app.WaitForLine("got 101"));
}

TEST_F(ControlPortTest, BadFramesDropThePeerAndNothingElse)
{
	App app(runtime, display);
	ASSERT_TRUE(app.WaitForLine("ready"));
	struct Case {
		const char* what;
		std::string bytes;
	} cases[] = {
		{"over the size limit", Frame(kit::kMaxFrame + 1, std::string(64, 'x'))},
		{"garbage", Frame(8, "garbage!")},
		{"a truncated message", Frame(6, "CVM1\x01\x02")},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		SendRaw(c.bytes);
		EXPECT_EQ(B_OK, Send(100));
		EXPECT_TRUE(app.WaitForLine("got 100"));
	}
	EXPECT_EQ(std::string::npos, app.Output().find("got 0"));
}

TEST_F(ControlPortTest, NoApplicationMeansAClearFailure)
{
	EXPECT_NE(B_OK, Send(100));
	App app(runtime, display);
	ASSERT_TRUE(app.WaitForLine("ready"));
	EXPECT_EQ(B_OK, Send(100));
	EXPECT_TRUE(app.WaitForLine("got 100"));
}

TEST_F(ControlPortTest, ASecondApplicationOnTheDisplayIsRefused)
{
	App first(runtime, display);
	ASSERT_TRUE(first.WaitForLine("ready"));
	App second(runtime, display);
	EXPECT_EQ(1, second.Wait());
	EXPECT_NE(std::string::npos, second.Errors().find("already running on display " + display));
	EXPECT_EQ(B_OK, Send(100));
	EXPECT_TRUE(first.WaitForLine("got 100"));

	App elsewhere(runtime, display + "-other");
	EXPECT_TRUE(elsewhere.WaitForLine("ready"));
}

TEST_F(ControlPortTest, AStaleSocketIsReplaced)
{
	{
		App crashed(runtime, display);
		ASSERT_TRUE(crashed.WaitForLine("ready"));
		kill(crashed.Pid(), SIGKILL);
		crashed.Wait();
	}
	struct stat st;
	ASSERT_EQ(0, stat(socketPath.c_str(), &st));
	App app(runtime, display);
	ASSERT_TRUE(app.WaitForLine("ready"));
	EXPECT_EQ(B_OK, Send(100));
	EXPECT_TRUE(app.WaitForLine("got 100"));
}

TEST_F(ControlPortTest, QuitSignalsQuitWithStatusZeroAndRemoveTheSocket)
{
	for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
		SCOPED_TRACE(strsignal(signal));
		App app(runtime, display);
		ASSERT_TRUE(app.WaitForLine("ready"));
		kill(app.Pid(), signal);
		EXPECT_EQ(0, app.Wait());
		EXPECT_NE(std::string::npos, app.Output().find("bye"));
		struct stat st;
		EXPECT_NE(0, stat(socketPath.c_str(), &st));
	}
}

TEST_F(ControlPortTest, AnUnsafeDirectoryGivesNoPortButTheAppRuns)
{
	ASSERT_EQ(0, chmod(runtime.c_str(), 0755));
	App app(runtime, display);
	ASSERT_TRUE(app.WaitForLine("ready"));
	EXPECT_TRUE(app.WaitForError("no control port")) << app.Errors();
	struct stat st;
	EXPECT_NE(0, stat(socketPath.c_str(), &st));
	// Without a socket the quit signals still work.
	kill(app.Pid(), SIGTERM);
	EXPECT_EQ(0, app.Wait());
}

TEST_F(ControlPortTest, APeerOfAnotherUserIsRefused)
{
	if (getuid() != 0)
		GTEST_SKIP() << "needs root to run the application as another user";
	ASSERT_EQ(0, chown(runtime.c_str(), kNobody, kNobody));
	App app(runtime, display, kNobody);
	ASSERT_TRUE(app.WaitForLine("ready"));

	// We (root) may reach the socket, but we are not the application's user:
	// the application closes on us, before or after we have written.
	kit::SendToControlSocket(socketPath, BMessage(100));
	pid_t sender = fork();
	if (sender == 0) {
		if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
			_exit(2);
		_exit(kit::SendToControlSocket(socketPath, BMessage(101)) == B_OK ? 0 : 1);
	}
	int status;
	ASSERT_EQ(sender, waitpid(sender, &status, 0));
	EXPECT_EQ(0, WEXITSTATUS(status));
	EXPECT_TRUE(app.WaitForLine("got 101"));
	EXPECT_EQ(std::string::npos, app.Output().find("got 100"));
}

TEST_F(ControlPortTest, ASocketOfAnotherUserIsNeverReplaced)
{
	if (getuid() != 0)
		GTEST_SKIP() << "needs root to make a socket of another user";
	std::string dir = runtime + "/corvane-dock";
	ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
	int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
	ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
	close(fd);
	ASSERT_EQ(0, chown(socketPath.c_str(), kNobody, kNobody));

	App app(runtime, display);
	ASSERT_TRUE(app.WaitForLine("ready"));
	EXPECT_TRUE(app.WaitForError("left alone")) << app.Errors();
	struct stat st;
	ASSERT_EQ(0, lstat(socketPath.c_str(), &st));
	EXPECT_EQ(kNobody, st.st_uid);
}

TEST_F(ControlPortTest, TheAnswerComesOnceTheApplicationHasHandledIt)
{
	App app(runtime, display);
	ASSERT_TRUE(app.WaitForLine("ready"));
	struct Case {
		const char* what;
		uint32 code;
		status_t answer;
		const char* line;   // printed by the app before the answer, if any
	} cases[] = {
		{"a command", 100, B_OK, "got 100"},
		{"a probe", 0, B_OK, nullptr},
		{"the port's own answer code", kit::kControlAnswer, B_BAD_VALUE, nullptr},
		{"a command the application could not do", 'busy', B_BUSY, "could not"},
		{"a status that is no failure", 'pstv', B_OK, "positive"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::string reason;
		EXPECT_EQ(c.answer, kit::SendToControlSocket(socketPath, BMessage(c.code), &reason))
			<< reason;
		EXPECT_FALSE(reason.empty());
		if (c.line != nullptr) {
			EXPECT_NE(std::string::npos, app.Output().find(c.line)) << "answered before handled";
		}
	}
	EXPECT_EQ(std::string::npos, app.Output().find("got 0"));
	EXPECT_EQ(std::string::npos, app.Output().find("got " + std::to_string(kit::kControlAnswer)));
}

TEST_F(ControlPortTest, IdlePeersCannotHoldThePort)
{
	App app(runtime, display);
	ASSERT_TRUE(app.WaitForLine("ready"));
	// More than the port serves at once, and more than its backlog holds.
	std::vector<int> idle;
	for (int i = 0; i < 20; i++)
		idle.push_back(Connect());
	std::string reason;
	EXPECT_EQ(B_OK, kit::SendToControlSocket(socketPath, BMessage(100), &reason)) << reason;
	EXPECT_NE(std::string::npos, app.Output().find("got 100"));
	for (int fd : idle) {
		EXPECT_TRUE(DroppedUnanswered(fd));
		close(fd);
	}
}

TEST_F(ControlPortTest, OutOfDescriptorsCommandsAreStillAnsweredAndNothingSpins)
{
	App app(runtime, display);
	ASSERT_TRUE(app.WaitForLine("ready"));
	ASSERT_EQ(B_OK, Send(100));
	ASSERT_EQ(B_OK, Send('fill'));
	ASSERT_TRUE(app.WaitForLine("full"));

	std::string reason;
	EXPECT_EQ(B_OK, kit::SendToControlSocket(socketPath, BMessage(101), &reason)) << reason;
	EXPECT_NE(std::string::npos, app.Output().find("got 101"));
	// The first takes the port's last descriptor, the second waits in the
	// backlog: the app sleeps meanwhile instead of retrying the accept.
	int first = Connect();
	int second = Connect();
	EXPECT_TRUE(WaitFor([&] { return AllThreadsAsleep(app.Pid()); })) << "a thread spins";
	EXPECT_TRUE(DroppedUnanswered(first));
	EXPECT_TRUE(DroppedUnanswered(second));
	close(first);
	close(second);
	EXPECT_EQ(B_OK, kit::SendToControlSocket(socketPath, BMessage(102), &reason)) << reason;
	EXPECT_NE(std::string::npos, app.Output().find("got 102"));

	ASSERT_EQ(B_OK, Send('free'));
	ASSERT_TRUE(app.WaitForLine("freed"));
	EXPECT_EQ(B_OK, Send(103));
	EXPECT_TRUE(app.WaitForError("out of file descriptors"));
	EXPECT_EQ(1u, Count(app.Errors(), "out of file descriptors")) << app.Errors();
}

// The sync request waits for the application on a thread of its own: the
// port still answers others meanwhile, and the sync only once the
// application has handled what came before it.
TEST_F(ControlPortTest, SyncIsAnsweredOnceTheApplicationIsIdle)
{
	App app(runtime, display);
	ASSERT_TRUE(app.WaitForLine("ready"));
	std::string reason;
	ASSERT_EQ(B_OK, kit::SendToControlSocket(socketPath, BMessage(kit::kControlSync), &reason))
		<< reason;

	BMessenger messenger(kSignature);
	BMessage hold('hold');
	std::thread holder([&] { messenger.SendMessage(&hold); });
	ASSERT_TRUE(app.WaitForLine("held"));
	int sync = Connect();
	std::vector<uint8> body = BMessage(kit::kControlSync).Flatten();
	std::string frame = Frame(uint32(body.size()), std::string(body.begin(), body.end()));
	ASSERT_EQ((ssize_t)frame.size(), send(sync, frame.data(), frame.size(), MSG_NOSIGNAL));
	// Taken before the probe is: an answer given without waiting would be
	// there by the time the probe's is.
	EXPECT_EQ(B_OK, kit::SendToControlSocket(socketPath, BMessage(), &reason)) << reason;
	pollfd early = {sync, POLLIN, 0};
	EXPECT_EQ(0, poll(&early, 1, 0)) << "synced while the application was busy";

	app.Say("go");
	EXPECT_EQ(B_OK, ReadAnswer(sync));
	EXPECT_NE(std::string::npos, app.Output().find("let go"));
	close(sync);
	holder.join();
	EXPECT_EQ(std::string::npos, app.Output().find("got " + std::to_string(kit::kControlSync)))
		<< "the sync request reached the application";
}

// A command whose sender has given up is never carried out: not when the
// whole application was stopped while the sender waited, nor when its
// thread was busy until the time to act had passed. The sender is told so
// (by the port itself when only the application's thread was busy), and a
// later sync shows the command never reached the application.
TEST_F(ControlPortTest, ACommandWhoseSenderGaveUpIsNeverCarriedOut)
{
	struct Case {
		const char* what;
		bool stopped;   // else its thread is held
		bool answered;  // the port said it was too late, rather than nothing
	} cases[] = {
		{"the application stopped", true, false},
		{"the application's thread busy", false, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		App app(runtime, display);
		ASSERT_TRUE(app.WaitForLine("ready"));
		std::thread holder;
		if (c.stopped) {
			ASSERT_EQ(0, kill(app.Pid(), SIGSTOP));
		} else {
			holder = std::thread([] { BMessenger(kSignature).SendMessage('hold'); });
			ASSERT_TRUE(app.WaitForLine("held"));
		}
		std::string reason;
		bool answered = !c.answered;
		EXPECT_EQ(B_TIMED_OUT,
			kit::SendToControlSocket(socketPath, BMessage(100), &reason, &answered))
			<< reason;
		EXPECT_EQ(c.answered, answered) << reason;
		if (c.stopped) {
			ASSERT_EQ(0, kill(app.Pid(), SIGCONT));
		} else {
			app.Say("go");
			holder.join();
		}
		EXPECT_EQ(B_OK, kit::SendToControlSocket(socketPath, BMessage(kit::kControlSync), &reason))
			<< reason;
		EXPECT_EQ(std::string::npos, app.Output().find("got 100")) << "done after all";
		EXPECT_EQ(B_OK, Send(101));
		EXPECT_NE(std::string::npos, app.Output().find("got 101"));
	}
}

// What a sender says about its deadline is untrusted: one already past is
// refused without acting, one absurdly far is held to the port's own bound.
TEST_F(ControlPortTest, TheSendersDeadlineIsTakenWithinBounds)
{
	App app(runtime, display);
	ASSERT_TRUE(app.WaitForLine("ready"));
	int64 now = std::chrono::duration_cast<std::chrono::microseconds>(
		std::chrono::steady_clock::now().time_since_epoch()).count();
	struct Case {
		const char* what;
		int64 deadline;
		status_t answer;
		bool done;
	} cases[] = {
		{"passed", now - 1, B_TIMED_OUT, false},
		{"negative", INT64_MIN, B_TIMED_OUT, false},
		{"far away", INT64_MAX, B_OK, true},
	};
	uint32 code = 200;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		BMessage command(++code);
		command.AddInt64(kit::kDeadlineField, c.deadline);
		int fd = Connect();
		std::vector<uint8> frame = kit::EncodeFrame(command);
		ASSERT_EQ((ssize_t)frame.size(), send(fd, frame.data(), frame.size(), MSG_NOSIGNAL));
		EXPECT_EQ(c.answer, ReadAnswer(fd));
		close(fd);
		ASSERT_EQ(B_OK, kit::SendToControlSocket(socketPath, BMessage(kit::kControlSync)));
		EXPECT_EQ(c.done, app.Output().find("got " + std::to_string(code)) != std::string::npos);
	}
}

}  // namespace
