// A minimal application on the virtual desktop that claims a display, so
// that its control port and signal handling can be driven from outside.
// It prints "ready" once its loop runs and "got <code>" for every message.
// 'fill' uses up every free descriptor ("full"), 'free' gives them back
// ("freed"): the port out of descriptors, driven from outside. 'hold' keeps
// the application's thread ("held") until a line comes on standard input
// ("let go"): a busy application, for as long as the test wants.
#include "Application.h"
#include "Message.h"
#include "VirtualDesktop.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

class DisplayDesktop : public desktop::VirtualDesktop {
public:
	explicit DisplayDesktop(const char* display) : display(display) {}
	std::string DisplayName() override { return display; }

private:
	std::string display;
};

class PortApp : public BApplication {
public:
	explicit PortApp(const char* signature) : BApplication(signature) {}

	void ReadyToRun() override
	{
		printf("ready\n");
		fflush(stdout);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'fill') {
			int fd;
			while ((fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0)
				filler.push_back(fd);
			printf("full\n");
		} else if (message->what == 'hold') {
			printf("held\n");
			fflush(stdout);
			char line[64];
			if (fgets(line, sizeof(line), stdin) == NULL)
				printf("no input\n");
			printf("let go\n");
		} else if (message->what == 'busy') {
			// What a command the application could not do says.
			message->AddInt32("kit:status", B_BUSY);
			printf("could not\n");
		} else if (message->what == 'pstv') {
			message->AddInt32("kit:status", 5);   // no status: taken as done
			printf("positive\n");
		} else if (message->what == 'free') {
			for (int fd : filler)
				close(fd);
			filler.clear();
			printf("freed\n");
		} else {
			printf("got %u\n", message->what);
		}
		fflush(stdout);
	}

private:
	std::vector<int> filler;
};

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: port_app SIGNATURE DISPLAY\n");
		return 2;
	}
	desktop::Install(std::make_unique<DisplayDesktop>(argv[2]));
	new PortApp(argv[1]);
	be_app->Run();
	delete be_app;
	desktop::Uninstall();
	printf("bye\n");
	return 0;
}
