#include "WindowCapture.h"

#include "View.h"
#include "interface/ViewTree.h"
#include "Window.h"
#include "interface/PixelScale.h"

namespace kit {

namespace {

// Appended rather than `"v" + std::to_string(n)`: GCC 12 warns falsely
// (-Wrestrict) on that insert at the front in optimised builds.
std::string NodePath(char kind, uint64 serial)
{
	std::string path(1, kind);
	path += std::to_string(serial);
	return path;
}

struct Capture {
	const BWindow* window;
	std::weak_ptr<LooperPort> port;
	int32 scale;
	bool showing;
	WindowSnapshot nodes;

	// Adds the views with a role under `view` (itself included) as children
	// of nodes[parent].
	void Visit(const BView* view, size_t parent)
	{
		if (view->AccessibleRole() == B_ACCESSIBLE_NONE) {
			for (int32 i = 0; i < view->CountChildren(); i++)
				Visit(view->ChildAt(i), parent);
			return;
		}
		AccessibleNode node;
		node.path = NodePath('v', window->Tree()->SerialOf(view));
		node.parent = nodes[parent].path;
		node.role = view->AccessibleRole();
		node.name = view->AccessibleName();
		node.extents = ToScreenPixels(view->ConvertToScreen(view->Bounds()), scale);
		node.showing = showing;
		node.focused = showing && view == window->Tree()->Focus();
		node.port = port;
		node.serial = window->Tree()->SerialOf(view);
		nodes[parent].children.push_back(node.path);
		nodes.push_back(std::move(node));
		size_t self = nodes.size() - 1;
		for (int32 i = 0; i < view->CountChildren(); i++)
			Visit(view->ChildAt(i), self);
	}
};

bool Transient(accessible_role role)
{
	return role == B_ACCESSIBLE_MENU;
}

}  // namespace

WindowSnapshot CaptureWindow(const BWindow* window, uint64 id,
	std::weak_ptr<LooperPort> port, int32 scale)
{
	accessible_role role = window->AccessibleRole();
	if (role == B_ACCESSIBLE_NONE || (window->IsHidden() && Transient(role)))
		return {};
	Capture capture{window, port, scale, !window->IsHidden(), {}};
	AccessibleNode self;
	self.path = NodePath('w', id);
	self.parent = "root";
	self.role = role;
	// Untitled for a screen reader, a window goes by its title.
	self.name = window->AccessibleName()[0] != '\0' ? window->AccessibleName()
		: window->Title();
	self.extents = ToScreenPixels(window->Frame(), scale);
	self.showing = capture.showing;
	self.port = port;
	capture.nodes.push_back(std::move(self));
	for (int32 i = 0; i < window->CountChildren(); i++)
		capture.Visit(window->ChildAt(i), 0);
	for (const AccessibleNode& node : capture.nodes)
		capture.nodes[0].active = capture.nodes[0].active || node.focused;
	return std::move(capture.nodes);
}

}  // namespace kit
