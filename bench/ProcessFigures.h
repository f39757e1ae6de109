// What /proc says of a process, for the benchmarks: its CPU and its
// resident set. Both read as -1 or 0 once the process is gone.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace bench {

// User + system CPU of a process, in milliseconds.
inline double CpuMs(pid_t pid)
{
	std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
	std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
	size_t close = text.rfind(')');
	if (close == std::string::npos || close + 2 > text.size())
		return 0;
	std::istringstream rest(text.substr(close + 2));
	std::string field;
	long utime = 0, stime = 0;
	for (int i = 3; i <= 15 && rest >> field; i++) {
		if (i == 14)
			utime = std::stol(field);
		if (i == 15)
			stime = std::stol(field);
	}
	return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// VmRSS in KiB.
inline long RssKb(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(status, line))
		if (line.rfind("VmRSS:", 0) == 0)
			return std::stol(line.substr(6));
	return -1;
}

}  // namespace bench
