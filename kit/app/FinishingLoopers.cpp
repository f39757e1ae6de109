// Loopers that delete themselves on their own thread, waited for at the end.
#include "FinishingLoopers.h"

#include "LooperPort.h"

#include <mutex>
#include <vector>

namespace kit {

namespace {

std::mutex finishingMutex;
// Never destroyed: a joinable thread left at exit must not terminate us.
auto* finishing = new std::vector<std::shared_ptr<LooperPort>>;

}  // namespace

void AddFinishing(const std::shared_ptr<LooperPort>& port)
{
	std::lock_guard<std::mutex> guard(finishingMutex);
	finishing->push_back(port);
}

void JoinFinishing()
{
	std::vector<std::shared_ptr<LooperPort>> ports;
	{
		std::lock_guard<std::mutex> guard(finishingMutex);
		ports.swap(*finishing);
	}
	for (const std::shared_ptr<LooperPort>& port : ports) {
		if (!port->OnLoopThread())
			port->WaitDone();
	}
}

}  // namespace kit
