/*
 * Holds the D-Bus description of five interfaces as one XML text and hands out the parsed form of
 * each by name. The text is parsed on the first request, and later requests search the same
 * result. GDBus uses these descriptions to answer introspection and to check incoming calls, so
 * the text and the handlers in AtspiObjects.cpp have to change together.
 */
#include "AtspiInterfaces.h"

namespace kit {

namespace {

// GDBus rejects a call whose arguments do not match these signatures before a handler runs, so the
// handlers unpack without checking: Contains takes i, i and u here, and ComponentCall reads
// "(iiu)". Replies must match as well: the single out argument "(iiii)" of GetExtents travels as
// "((iiii))", the wrapping that Reply adds. A method added to Component needs its own branch
// there, because the last else answers with the double meant for GetAlpha.
const char* kInterfaces = R"xml(<node>
<interface name="org.a11y.atspi.Accessible">
 <property name="Name" type="s" access="read"/>
 <property name="Description" type="s" access="read"/>
 <property name="Parent" type="(so)" access="read"/>
 <property name="ChildCount" type="i" access="read"/>
 <property name="Locale" type="s" access="read"/>
 <property name="AccessibleId" type="s" access="read"/>
 <property name="HelpText" type="s" access="read"/>
 <method name="GetChildAtIndex"><arg direction="in" type="i"/><arg direction="out" type="(so)"/></method>
 <method name="GetChildren"><arg direction="out" type="a(so)"/></method>
 <method name="GetIndexInParent"><arg direction="out" type="i"/></method>
 <method name="GetRelationSet"><arg direction="out" type="a(ua(so))"/></method>
 <method name="GetRole"><arg direction="out" type="u"/></method>
 <method name="GetRoleName"><arg direction="out" type="s"/></method>
 <method name="GetLocalizedRoleName"><arg direction="out" type="s"/></method>
 <method name="GetState"><arg direction="out" type="au"/></method>
 <method name="GetAttributes"><arg direction="out" type="a{ss}"/></method>
 <method name="GetApplication"><arg direction="out" type="(so)"/></method>
 <method name="GetInterfaces"><arg direction="out" type="as"/></method>
</interface>
<interface name="org.a11y.atspi.Application">
 <property name="ToolkitName" type="s" access="read"/>
 <property name="Version" type="s" access="read"/>
 <property name="AtspiVersion" type="s" access="read"/>
 <property name="Id" type="i" access="readwrite"/>
 <method name="GetLocale"><arg direction="in" type="u"/><arg direction="out" type="s"/></method>
 <method name="GetApplicationBusAddress"><arg direction="out" type="s"/></method>
</interface>
<interface name="org.a11y.atspi.Component">
 <method name="Contains"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="b"/></method>
 <method name="GetAccessibleAtPoint"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="(so)"/></method>
 <method name="GetExtents"><arg direction="in" type="u"/><arg direction="out" type="(iiii)"/></method>
 <method name="GetPosition"><arg direction="in" type="u"/><arg direction="out" type="(ii)"/></method>
 <method name="GetSize"><arg direction="out" type="(ii)"/></method>
 <method name="GetLayer"><arg direction="out" type="u"/></method>
 <method name="GetMDIZOrder"><arg direction="out" type="n"/></method>
 <method name="GrabFocus"><arg direction="out" type="b"/></method>
 <method name="GetAlpha"><arg direction="out" type="d"/></method>
</interface>
<interface name="org.a11y.atspi.Action">
 <property name="NActions" type="i" access="read"/>
 <method name="GetDescription"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
 <method name="GetName"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
 <method name="GetLocalizedName"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
 <method name="GetKeyBinding"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
 <method name="GetActions"><arg direction="out" type="a(sss)"/></method>
 <method name="DoAction"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
</interface>
<interface name="org.a11y.atspi.Cache">
 <method name="GetItems"><arg direction="out" type="a((so)(so)(so)iiassusau)"/></method>
</interface>
</node>)xml";

}  // namespace

// The static is initialised once even if several threads ask first at the same moment. The pointer
// returned is borrowed from it; a caller that gives a reference away takes one of its own, as
// Introspect does.
GDBusInterfaceInfo* AtspiInterface(const char* name)
{
	// The registrations hold on to it: it lives as long as the process.
	static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterfaces, NULL);
	// If the text fails to parse, info stays null for the rest of the process, because the
	// initialiser does not run again; each lookup then returns null, as for an unknown name.
	return info != NULL ? g_dbus_node_info_lookup_interface(info, name) : NULL;
}

}  // namespace kit
