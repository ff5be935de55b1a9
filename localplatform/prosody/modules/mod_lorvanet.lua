-- The platform's own XMPP services on the local stand-in server:
--  * the custom queries jabber:iq:tokenget, jabber:iq:search,
--    jabber:iq:checkname and jabber:iq:normalservice;
--  * receipts: every chat message that asks for one (an empty <request/> in
--    jabber:lorvareceipt) is answered to its sender with a message of type
--    normal, the same id and a <received/> child, from the peer's bare JID
--    (or the server domain);
--  * demo friends that stay online, answer and grant friend requests
--    (lorvanet_demo_friends);
--  * a small HTTP control surface for tests and the local demo (switching
--    receipts, ending sessions from the server side, pushing stanzas,
--    fixing a user's next token). Every control call needs the key from
--    the configuration.

local st = require "util.stanza";
local jid_util = require "util.jid";
local uuid = require "util.uuid";
local xml = require "util.xml";
local http_util = require "util.http";
local usermanager = require "core.usermanager";

local host = module.host;
local vcards = module:open_store("vcard");

local NS_TOKEN = "jabber:iq:tokenget";
local NS_SEARCH = "jabber:iq:search";
local NS_CHECKNAME = "jabber:iq:checkname";
local NS_SERVICE = "jabber:iq:normalservice";
local NS_RECEIPT = "jabber:lorvareceipt";

local control_key = module:get_option_string("lorvanet_control_key", nil);
local service_accounts = module:get_option_array("lorvanet_service_accounts", {});

-- Receipt behaviour, changed at run time through the control surface.
local receipts = {
	mode = module:get_option_string("lorvanet_receipts", "on"); -- "on" or "off"
	delay = 0;       -- seconds before the receipt leaves
	from = "peer";   -- "peer" (the recipient's bare JID) or "domain"
};

local fixed_tokens = {};
-- user -> { condition, count }: see POST /card_faults.
local card_faults = {};

-- How the custom queries are answered: "normal"; "bare" (a result without
-- payload); "empty" (the payload element without content); "error".
local query_mode = "normal";
-- In mode "forged", each query is first answered from this address (as a peer
-- who guessed the id would), then by the server.
local forged_from;

local function forged_answer(stanza, ns)
	local element = ns == NS_SEARCH and "result" or "query";
	local child = ns == NS_SEARCH and "username" or "result";
	local answer = st.reply(stanza):tag(element, { xmlns = ns }):text_tag(child, "forged");
	answer.attr.from = forged_from;
	return answer;
end

local function card_of(username)
	local data = vcards:get(username);
	if not data then return nil; end
	return st.deserialize(data);
end

local function nick_of(username)
	local card = card_of(username);
	return card and card:get_child_text("nick_name") or nil;
end

local function user_with_nick(nick, except)
	if not nick or nick == "" then return nil; end
	for username in usermanager.users(host) do
		if username ~= except and nick_of(username) == nick then
			return username;
		end
	end
	return nil;
end

local function query_get(ns, name, handler)
	local function on_iq(event)
		local stanza = event.stanza;
		if stanza.attr.type ~= "get" then return; end
		local origin = event.origin;
		if query_mode == "bare" then
			origin.send(st.reply(stanza));
		elseif query_mode == "error" then
			origin.send(st.error_reply(stanza, "cancel", "service-unavailable"));
		elseif query_mode == "empty" then
			local element = ns == NS_SEARCH and "result" or "query";
			origin.send(st.reply(stanza):tag(element, { xmlns = ns }));
		elseif query_mode == "forged" then
			origin.send(forged_answer(stanza, ns));
			handler(origin, stanza, stanza:get_child(name, ns));
		else
			handler(origin, stanza, stanza:get_child(name, ns));
		end
		return true;
	end
	module:hook("iq/bare/"..ns..":"..name, on_iq);
	module:hook("iq/host/"..ns..":"..name, on_iq);
end

-- Web token: a fresh random one per request unless a test fixed the next one.
query_get(NS_TOKEN, "query", function (origin, stanza)
	local token = fixed_tokens[origin.username];
	if token then
		fixed_tokens[origin.username] = nil;
	else
		token = uuid.generate():gsub("-", "");
	end
	origin.send(st.reply(stanza):tag("query", { xmlns = NS_TOKEN }):text_tag("result", token));
end);

-- Answers a test fixed for the next searches, oldest first: any user name
-- text (also one without an account or without a card), "" for nobody.
local fixed_search_answers = {};

-- User search by nick name: <result/> with <username/> when found, empty when not.
query_get(NS_SEARCH, "query", function (origin, stanza, query)
	local found;
	if #fixed_search_answers > 0 then
		found = table.remove(fixed_search_answers, 1);
		if found == "" then found = nil; end
	else
		found = user_with_nick(query:get_child_text("key"), nil);
	end
	local reply = st.reply(stanza):tag("result", { xmlns = NS_SEARCH });
	if found then reply:text_tag("username", found); end
	origin.send(reply);
end);

-- Nick-name check: "error" when another account already uses the nick.
query_get(NS_CHECKNAME, "query", function (origin, stanza, query)
	local nick = query:get_child_text("nickname");
	local taken = user_with_nick(nick, origin.username) ~= nil;
	origin.send(st.reply(stanza):tag("query", { xmlns = NS_CHECKNAME })
		:text_tag("result", taken and "error" or "ok"));
end);

-- Presence of the customer-service accounts: the status text of their
-- current presence, "Unavailable" while they are offline.
local function status_of(username)
	local user = prosody.hosts[host].sessions[username];
	if not user then return "Unavailable"; end
	local best;
	for _, session in pairs(user.sessions) do
		if session.presence then best = session.presence; break; end
	end
	if not best then return "Unavailable"; end
	return best:get_child_text("status") or "";
end

query_get(NS_SERVICE, "query", function (origin, stanza)
	local reply = st.reply(stanza):tag("query", { xmlns = NS_SERVICE });
	for _, username in ipairs(service_accounts) do
		reply:tag("item", { jid = username.."@"..host, status = status_of(username) }):up();
	end
	origin.send(reply);
end);

-- The platform lists each account in its own roster, with the groups that
-- mark staff. Prosody keeps no self-contact (its presence code would loop on
-- one), so the entry is kept in a store of its own and added only to the
-- roster answers that go out to the account's clients.
local filters = require "util.filters";
local self_entries = module:open_store("lorvanet_self");

local function add_self_entry(stanza, session)
	if stanza.name ~= "iq" or stanza.attr.type ~= "result" then return stanza; end
	local query = stanza:get_child("query", "jabber:iq:roster");
	if not query then return stanza; end
	local entry = self_entries:get(session.username);
	if not entry then return stanza; end
	local self_jid = session.username.."@"..session.host;
	for item in query:childtags("item") do
		if item.attr.jid == self_jid then return stanza; end
	end
	query:tag("item", { jid = self_jid, subscription = entry.subscription or "both", name = entry.name });
	for group in pairs(entry.groups or {}) do
		query:text_tag("group", group);
	end
	query:up();
	return stanza;
end

module:hook("resource-bind", function (event)
	filters.add_filter(event.session, "stanzas/out", add_self_entry);
end);

-- Receipts.
local function on_outgoing_message(event)
	local origin, stanza = event.origin, event.stanza;
	if receipts.mode ~= "on" or origin.type ~= "c2s" then return; end
	local id = stanza.attr.id;
	if not id or id == "" or not stanza:get_child("request", NS_RECEIPT) then return; end
	local peer = jid_util.bare(stanza.attr.to) or host;
	local receipt = st.message({ type = "normal", id = id,
		from = receipts.from == "domain" and host or peer, to = origin.full_jid })
		:tag("received", { xmlns = NS_RECEIPT }):up();
	if receipts.delay > 0 then
		module:add_timer(receipts.delay, function () origin.send(receipt); end);
	else
		origin.send(receipt);
	end
end
module:hook("pre-message/bare", on_outgoing_message, 10);
module:hook("pre-message/full", on_outgoing_message, 10);

-- Demo friends (lorvanet_demo_friends): accounts of the local demo that no
-- one logs into. While none of their sessions is open, the server keeps them
-- online for the contacts they share presence with and lets them answer
-- every chat message after a moment, every third time with a picture from
-- lorvanet_demo_pictures (the HTTP file server's folder). The sender's
-- receipt comes as for any message (above).
local rostermanager = require "core.rostermanager";
local base64 = require "util.encodings".base64;

local demo_friends = module:get_option_set("lorvanet_demo_friends", {});
local demo_pictures = module:get_option_string("lorvanet_demo_pictures", "");
local demo_delay = module:get_option_number("lorvanet_demo_delay", 1.5);
local DEMO_RESOURCE = "lorvanet";
local DEMO_PICTURE_FILES = { "games/1001/app.png", "games/1002/app.png", "games/1003/app.png" };
local DEMO_PICTURE_MAX = 512 * 1024;
local demo_answered = {}; -- "friend sender" -> answers sent
local demo_sequence = 0;

local function acts_as_demo_friend(username)
	return username and demo_friends:contains(username) and not prosody.hosts[host].sessions[username];
end

local function shares_presence(friend, contact_jid)
	local roster = rostermanager.load_roster(friend, host);
	local item = roster and roster[jid_util.bare(contact_jid)];
	return item and (item.subscription == "both" or item.subscription == "from");
end

local function demo_presence(friend, to)
	return st.presence({ from = friend.."@"..host.."/"..DEMO_RESOURCE, to = to })
		:text_tag("status", "我在线上");
end

-- A contact's client asks for the friend's presence when it comes online.
module:hook("presence/bare", function (event)
	local stanza = event.stanza;
	if stanza.attr.type ~= "probe" then return; end
	local friend = jid_util.node(stanza.attr.to);
	if not acts_as_demo_friend(friend) or not shares_presence(friend, stanza.attr.from) then return; end
	module:send(demo_presence(friend, stanza.attr.from));
	return true;
end, 10);

local function read_demo_picture(index)
	if demo_pictures == "" then return nil; end
	local name = DEMO_PICTURE_FILES[(index - 1) % #DEMO_PICTURE_FILES + 1];
	local file = io.open(demo_pictures.."/"..name, "rb");
	if not file then return nil; end
	local bytes = file:read(DEMO_PICTURE_MAX + 1);
	file:close();
	if not bytes or #bytes == 0 or #bytes > DEMO_PICTURE_MAX then return nil; end
	return "lorvanet-demo-"..name:match("^games/(%d+)/")..".png", base64.encode(bytes);
end

-- The start of a text, at most `count` characters, never cut inside one.
local function text_start(text, count)
	local ok, stop = pcall(utf8.offset, text, count + 1);
	if not ok or not stop or stop > #text then return text; end
	return text:sub(1, stop - 1).."…";
end

local function demo_answer(friend, to, body, count)
	local nick = nick_of(friend) or friend;
	local text;
	if count == 1 then
		text = "你好，我是"..nick.."！这是本地演示平台，你发来的每条消息我都会回复。";
	else
		text = "收到：“"..text_start(body, 30).."”";
	end
	local picture_name, picture_data;
	if count % 3 == 0 then
		picture_name, picture_data = read_demo_picture(count / 3);
	end
	local format, plain = text, text;
	if picture_name then
		format = text.."\n给你看张游戏图："..utf8.char(0xFFFC);
		plain = text.."\n给你看张游戏图：{图片}";
	end
	demo_sequence = demo_sequence + 1;
	local answer = st.message({ type = "chat", id = "demo"..demo_sequence,
		from = friend.."@"..host.."/"..DEMO_RESOURCE, to = to })
		:text_tag("body", plain)
		:tag("custom_msg", { xmlns = "jabber:msgcustom" });
	if picture_name then
		answer:tag("MessagePicture"):text_tag("FileName", picture_name):text_tag("data", picture_data):up();
	end
	answer:text_tag("nick", nick, { xmlns = "http://jabber.org/protocol/nick" })
		:text_tag("format", format)
		:tag("font", { family = "微软雅黑", size = "10", italic = "false", bold = "false",
			underline = "false", color = "#1b5e20" }):up()
		:up()
		:tag("delay", { xmlns = "urn:xmpp:delay", from = friend, stamp = os.date("%Y/%m/%d %H:%M:%S") })
			:text("msgtime"):up()
		:tag("request", { xmlns = NS_RECEIPT }):up();
	return answer;
end

module:hook("message/bare", function (event)
	local stanza = event.stanza;
	local friend = jid_util.node(stanza.attr.to);
	if not acts_as_demo_friend(friend) or stanza.attr.type == "error" then return; end
	local custom = stanza:get_child("custom_msg", "jabber:msgcustom");
	if not custom or custom:get_child("addfriendinfo") then return; end
	local sender = stanza.attr.from;
	if not sender or jid_util.host(sender) ~= host then return; end
	local key = friend.." "..jid_util.bare(sender);
	local count = (demo_answered[key] or 0) + 1;
	demo_answered[key] = count;
	local answer = demo_answer(friend, sender, stanza:get_child_text("body") or "", count);
	module:add_timer(demo_delay, function () module:send(answer); end);
	return true; -- answered here, never kept for later
end, 10);

-- A friend request to a demo friend who does not share presence with the
-- requester yet (a stranger of the demo) is granted after a moment, as a
-- player would grant it: the requester goes into the friend's "我的好友",
-- presence is granted and asked for back, the "yes" answer follows and the
-- friend shows online. The request itself is filed as for any account.
local DEMO_FRIEND_GROUP = "我的好友";

-- What the friend sends goes the way a logged-in client's stanzas go, so
-- that the server keeps both rosters as for any two accounts.
local function send_as_demo_friend(friend, stanza)
	local origin = { type = "c2s", username = friend, host = host,
		full_jid = friend.."@"..host.."/"..DEMO_RESOURCE, send = function () return true; end };
	stanza.attr.from = origin.full_jid;
	prosody.core_post_stanza(origin, stanza, true);
end

local function demo_accept(friend, requester)
	if not acts_as_demo_friend(friend) or not rostermanager.is_contact_pending_in(friend, host, requester) then
		return;
	end
	local roster = rostermanager.load_roster(friend, host);
	local item = roster[requester];
	if not item then
		item = { subscription = "none", groups = {} };
		roster[requester] = item;
	end
	item.groups[DEMO_FRIEND_GROUP] = true;
	rostermanager.save_roster(friend, host, roster, requester);
	-- The grant is filed and delivered here: the server's own outbound path
	-- asks the requester's online roster whether it went through, which
	-- cannot know yet, and would drop it.
	if rostermanager.subscribed(friend, host, requester) then
		rostermanager.roster_push(friend, host, requester);
	end
	module:send(st.presence({ from = friend.."@"..host, to = requester, type = "subscribed" }));
	send_as_demo_friend(friend, st.presence({ to = requester, type = "subscribe" }));
	demo_sequence = demo_sequence + 1;
	module:send(st.message({ type = "chat", id = "demo"..demo_sequence,
		from = friend.."@"..host.."/"..DEMO_RESOURCE, to = requester })
		:text_tag("body", "accepted")
		:tag("custom_msg", { xmlns = "jabber:msgcustom" }):text_tag("addfriendinfo", "yes"):up()
		:tag("delay", { xmlns = "urn:xmpp:delay", from = friend, stamp = os.date("%Y/%m/%d %H:%M:%S") })
			:text("msgtime"):up());
	module:send(demo_presence(friend, requester));
end

module:hook("presence/bare", function (event)
	local stanza = event.stanza;
	if stanza.attr.type ~= "subscribe" then return; end
	local friend = jid_util.node(stanza.attr.to);
	local requester = jid_util.bare(stanza.attr.from or "");
	if not acts_as_demo_friend(friend) or not requester or jid_util.host(requester) ~= host
		or jid_util.node(requester) == friend or shares_presence(friend, requester) then
		return;
	end
	module:add_timer(demo_delay, function () demo_accept(friend, requester); end);
end, 10);

-- Control surface.
local function sessions_of(username)
	local user = prosody.hosts[host].sessions[username];
	local list = {};
	if user then
		for _, session in pairs(user.sessions) do list[#list + 1] = session; end
	end
	return list;
end

local function control(handler)
	return function (event)
		local request, response = event.request, event.response;
		local params = http_util.formdecode(request.url.query or "") or {};
		if type(params) ~= "table" or not control_key or params.key ~= control_key then
			response.status_code = 403;
			return "forbidden";
		end
		local ok, result = pcall(handler, params, request.body or "");
		if not ok then
			response.status_code = 500;
			return tostring(result);
		end
		return result or "ok";
	end
end

module:depends("http");
module:provides("http", {
	name = "lorvanet";
	route = {
		["GET /ping"] = control(function () return "pong"; end);

		-- mode=on|off, delay_ms=N, from=peer|domain
		["POST /receipts"] = control(function (p)
			if p.mode then receipts.mode = p.mode; end
			if p.delay_ms then receipts.delay = (tonumber(p.delay_ms) or 0) / 1000; end
			if p.from then receipts.from = p.from; end
			return "ok";
		end);

		-- user=name [condition=stream error]: ends every session of the account
		["POST /kick"] = control(function (p)
			local closed = 0;
			for _, session in ipairs(sessions_of(p.user)) do
				if p.condition and p.condition ~= "" then
					session:close({ condition = p.condition });
				else
					session:close();
				end
				closed = closed + 1;
			end
			return tostring(closed);
		end);

		-- body: one stanza; routed by the server as if it came from its 'from'
		["POST /inject"] = control(function (_, body)
			local stanza = assert(xml.parse(body));
			stanza = st.clone(stanza);
			if not stanza.attr.from then stanza.attr.from = host; end
			module:send(stanza);
			return "ok";
		end);

		-- body: any number of stanzas one after another, each routed as
		-- /inject routes one; answers how many were sent
		["POST /inject_many"] = control(function (_, body)
			local batch = assert(xml.parse("<batch>"..body.."</batch>"));
			local sent = 0;
			for child in batch:childtags() do
				local stanza = st.clone(child);
				stanza.attr.xmlns = nil;
				if not stanza.attr.from then stanza.attr.from = host; end
				module:send(stanza);
				sent = sent + 1;
			end
			return tostring(sent);
		end);

		-- mode=normal|bare|empty|error
		["POST /queries"] = control(function (p)
			query_mode = p.mode or "normal";
			return "ok";
		end);

		-- from=jid: every query is answered first from that address, then
		-- by the server (mode "forged"); POST /queries sets another mode.
		["POST /queries/forged"] = control(function (p)
			query_mode = "forged";
			forged_from = p.from;
			return "ok";
		end);

		-- user=name value=token: the user's next token answer
		["POST /token"] = control(function (p)
			fixed_tokens[p.user] = p.value;
			return "ok";
		end);

		-- answer=text [count=N]: the next N search answers name that user
		-- ("" answers that nobody was found)
		["POST /search"] = control(function (p)
			for _ = 1, tonumber(p.count) or 1 do
				fixed_search_answers[#fixed_search_answers + 1] = p.answer or "";
			end
			return "ok";
		end);

		-- user=name condition=stanza error [count=N]: the user's next N own
		-- cards leave as an error answer of that condition instead
		["POST /card_faults"] = control(function (p)
			card_faults[p.user] = { condition = p.condition or "internal-server-error",
				count = tonumber(p.count) or 1 };
			return "ok";
		end);

		-- user=name: number of open sessions
		["GET /sessions"] = control(function (p)
			return tostring(#sessions_of(p.user));
		end);
	};
});

-- Avatars: the platform stores a card's avatar relative to its static-file
-- server and hands cards out with the full address. Every vCard that leaves
-- for a client gets the base (lorvanet_static_base) before a relative avatar.
local static_base = (module:get_option_string("lorvanet_static_base", "") or ""):gsub("/+$", "");

-- Own-card answers turned into errors (POST /card_faults): a server that
-- fails to read a stored card.
local function fault_own_card(stanza, session)
	if stanza.name ~= "iq" or stanza.attr.type ~= "result" then return stanza; end
	local fault = card_faults[session.username];
	if not fault or fault.count <= 0 or not stanza:get_child("vCard", "vcard-temp") then return stanza; end
	local from = stanza.attr.from;
	if from and jid_util.bare(from) ~= session.username.."@"..host then return stanza; end
	fault.count = fault.count - 1;
	return st.stanza("iq", { type = "error", id = stanza.attr.id, to = stanza.attr.to, from = from })
		:tag("error", { type = "wait" })
		:tag(fault.condition, { xmlns = "urn:ietf:params:xml:ns:xmpp-stanzas" }):up():up();
end

local function expand_avatar(stanza)
	if static_base == "" or stanza.name ~= "iq" or stanza.attr.type ~= "result" then return stanza; end
	local vcard = stanza:get_child("vCard", "vcard-temp");
	local avatar = vcard and vcard:get_child("avatar");
	local text = avatar and avatar:get_text();
	if not text or text == "" or text:match("^%a[%w+.-]*://") then return stanza; end
	local full = static_base.."/"..text:gsub("^/+", "");
	stanza = st.clone(stanza);
	stanza:get_child("vCard", "vcard-temp"):maptags(function (tag)
		if tag.name ~= "avatar" then return tag; end
		return st.stanza("avatar", tag.attr):text(full);
	end);
	return stanza;
end

module:hook("resource-bind", function (event)
	local session = event.session;
	filters.add_filter(session, "stanzas/out", function (stanza)
		return expand_avatar(fault_own_card(stanza, session));
	end);
end);
