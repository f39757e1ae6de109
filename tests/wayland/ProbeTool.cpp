// Lists the globals the compositor offers this client, one "NAME VERSION"
// a line, then "end". A compositor that grants interfaces per client (KWin)
// decides from the probe's own executable, which is why it is a program of
// its own and not a connection from the test. Usage: no arguments.
#include "ClientConnection.h"

#include <cstdio>

int main()
{
	std::string error;
	auto connection = wltest::ClientConnection::Open(nullptr,
		[](wl_registry*, uint32_t, const std::string& interface, uint32_t version) {
			printf("%s %u\n", interface.c_str(), version);
		},
		&error);
	if (!connection) {
		fprintf(stderr, "%s\n", error.c_str());
		return 1;
	}
	printf("end\n");
	return 0;
}
