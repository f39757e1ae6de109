// The /proc readings of the benchmarks (see ProcProbe.h).
#include "ProcProbe.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace procprobe {

namespace {

std::string Dir(pid_t pid)
{
	return "/proc/" + std::to_string(pid);
}

// The number after "name:" in a status file, else -1.
long StatusField(const std::string& path, const std::string& name)
{
	std::ifstream status(path);
	std::string line;
	const std::string prefix = name + ":";
	while (std::getline(status, line)) {
		if (line.rfind(prefix, 0) != 0)
			continue;
		char* end = nullptr;
		long value = strtol(line.c_str() + prefix.size(), &end, 10);
		return end != line.c_str() + prefix.size() ? value : -1;
	}
	return -1;
}

}  // namespace

double CpuMs(pid_t pid)
{
	std::ifstream stat(Dir(pid) + "/stat");
	std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
	// The command name may hold anything, spaces and parentheses too.
	size_t close = text.rfind(')');
	if (close == std::string::npos || close + 2 > text.size())
		return -1;
	std::istringstream rest(text.substr(close + 2));
	std::string field;
	long utime = -1, stime = -1;
	// Fields from the third (the state): utime is the 14th, stime the 15th.
	for (int i = 3; i <= 15 && rest >> field; i++) {
		if (i == 14)
			utime = strtol(field.c_str(), nullptr, 10);
		if (i == 15)
			stime = strtol(field.c_str(), nullptr, 10);
	}
	if (utime < 0 || stime < 0)
		return -1;
	return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

long ContextSwitches(pid_t pid)
{
	std::string tasks = Dir(pid) + "/task";
	DIR* dir = opendir(tasks.c_str());
	if (dir == nullptr)
		return -1;
	long total = 0;
	while (dirent* entry = readdir(dir)) {
		if (entry->d_name[0] == '.')
			continue;
		std::string status = tasks + "/" + entry->d_name + "/status";
		// A thread that ended since the listing counts nothing.
		for (const char* name : {"voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"}) {
			long n = StatusField(status, name);
			if (n > 0)
				total += n;
		}
	}
	closedir(dir);
	return total;
}

long RssKib(pid_t pid)
{
	return StatusField(Dir(pid) + "/status", "VmRSS");
}

}  // namespace procprobe
