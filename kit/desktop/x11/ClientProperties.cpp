// The client properties the roster reads, one row each: adding a property is
// a row here and a field in the client's record. A change marks the row for
// its window (ClientRoster::HandleProperty); a new client gets every row.
#include "ClientRecords.h"

#include "Text.h"

namespace x11 {

namespace {

using desktop::CleanUtf8;
using desktop::kMaxTitleBytes;
using desktop::Latin1ToUtf8;


const uint32 kTitleLongs = (kMaxTitleBytes * 4 + 3) / 4;   // room for 4-byte UTF-8 to be cut

void ApplyNetName(ClientRoster::Client& client, const Property& value, const Decoding& d)
{
	client.netName = value.Is(d.atoms.utf8String, 8)
		? CleanUtf8(value.bytes.data(), value.bytes.size()) : std::string();
}

void ApplyWmName(ClientRoster::Client& client, const Property& value, const Decoding&)
{
	client.wmName = value.Is(XCB_ATOM_STRING, 8)
		? Latin1ToUtf8(value.bytes.data(), value.bytes.size())
		: value.Is(XCB_ATOM_ANY, 8) ? CleanUtf8(value.bytes.data(), value.bytes.size())
		: std::string();
}

void ApplyNetState(ClientRoster::Client& client, const Property& value, const Decoding& d)
{
	WindowState state = {};
	if (value.Is(XCB_ATOM_ATOM, 32))
		state = ParseNetWmState(value.Longs(), value.Count(), d.states);
	client.hiddenState = state.hidden;
	client.fullScreen = state.fullScreen;
	client.skipTaskbar = state.skipTaskbar;
}

void ApplyWmState(ClientRoster::Client& client, const Property& value, const Decoding& d)
{
	client.wmState = value.Is(d.atoms.wmState, 32)
		? ParseWmState(value.Longs(), value.Count()) : -1;
}

void ApplyType(ClientRoster::Client& client, const Property& value, const Decoding&)
{
	if (value.Is(XCB_ATOM_ATOM, 32))
		client.typeList.assign(value.Longs(), value.Longs() + value.Count());
	else
		client.typeList.clear();
}

void ApplyTransient(ClientRoster::Client& client, const Property& value, const Decoding&)
{
	client.dialogTransient = value.Is(XCB_ATOM_WINDOW, 32) && value.Longs()[0] != 0;
}

void ApplyDesktop(ClientRoster::Client& client, const Property& value, const Decoding&)
{
	client.desktopNumber = value.Is(XCB_ATOM_CARDINAL, 32) ? value.Longs()[0] : 0;
}

}  // namespace

const std::vector<ClientRoster::Row>& ClientRoster::Rows()
{
	// At most 32 rows: a pass marks them as bits. Never destroyed: the loop
	// thread can still read it while the program's statics go at exit.
	static const std::vector<Row>* rows = new std::vector<Row>{
		{&Atoms::netWmName, XCB_ATOM_NONE, kTitleLongs, false, ApplyNetName},
		{nullptr, XCB_ATOM_WM_NAME, kTitleLongs, false, ApplyWmName},
		{&Atoms::netWmState, XCB_ATOM_NONE, 64, true, ApplyNetState},
		{&Atoms::wmState, XCB_ATOM_NONE, 2, true, ApplyWmState},
		{&Atoms::netWmWindowType, XCB_ATOM_NONE, 32, false, ApplyType},
		{nullptr, XCB_ATOM_WM_TRANSIENT_FOR, 1, false, ApplyTransient},
		{&Atoms::netWmDesktop, XCB_ATOM_NONE, 1, false, ApplyDesktop},
	};
	return *rows;
}

const std::vector<ClientRoster::RootRow>& ClientRoster::RootRows()
{
	static const std::vector<RootRow>* rows = new std::vector<RootRow>{
		{&Atoms::netClientList, &Pass::clientList},
		{&Atoms::netActiveWindow, &Pass::active},
		{&Atoms::netSupportingWmCheck, &Pass::wmCheck},
	};
	return *rows;
}

uint32 ClientRoster::AllRows()
{
	return uint32((uint64(1) << Rows().size()) - 1);
}

ClientRoster::Client* ClientRoster::Target(xcb_window_t window)
{
	// A client of this pass's list is not shown to queries yet, but read.
	for (const auto& fresh : freshClients)
		if (fresh->window == window)
			return fresh.get();
	auto found = clients.find(window);
	return found != clients.end() ? found->second.get() : nullptr;
}

void ClientRoster::RefreshProperties(Pass* pass)
{
	const std::vector<Row>& rows = Rows();
	struct Ask {
		xcb_window_t window;
		uint32 marked;
		std::vector<xcb_get_property_cookie_t> cookies;
	};
	std::vector<Ask> asks;
	for (const auto& [window, marked] : pass->properties) {
		Ask ask{window, marked, std::vector<xcb_get_property_cookie_t>(rows.size())};
		for (size_t i = 0; i < rows.size(); i++)
			if (marked & (1u << i))
				ask.cookies[i] = AskProperty(c, window, rowAtoms[i], rows[i].maxLongs);
		asks.push_back(std::move(ask));
	}
	Decoding decoding{atoms, stateAtoms};
	for (Ask& ask : asks) {
		std::vector<Property> values(rows.size());
		for (size_t i = 0; i < rows.size(); i++)
			if (ask.marked & (1u << i))
				values[i] = TakeProperty(c, ask.cookies[i]);
		std::lock_guard<std::mutex> guard(mutex);
		Client* client = Target(ask.window);
		if (client == nullptr)
			continue;
		for (size_t i = 0; i < rows.size(); i++)
			if (ask.marked & (1u << i))
				rows[i].apply(*client, values[i], decoding);
		// The type falls back on the transient hint, so both decide it.
		client->kind = ParseWindowType(client->typeList.data(), client->typeList.size(),
			typeAtoms, client->dialogTransient);
	}
}

}  // namespace x11
