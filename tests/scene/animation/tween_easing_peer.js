// The classic easing equations of Debian's libjs-jquery-easing, run under
// nodejs beside the tween's easing table. The plugin extends a host object,
// which a small stub stands in for. Reads rows "trans ease t b c d" from the
// file named first and prints one value per row ("-" where the plugin has
// no such curve); transitions and eases are numbered as the engine's.
"use strict";
const fs = require("fs");
const vm = require("vm");

const jQuery = {
	easing: {},
	extend(target, source) {
		for (const key of Object.keys(source))
			target[key] = source[key];
		return target;
	},
};
const plugin = "/usr/share/javascript/jquery-easing/jquery.easing.js";
vm.runInNewContext(fs.readFileSync(plugin, "utf8"), { jQuery });

const transitions = [null, "Sine", "Quint", "Quart", "Quad", "Expo", "Elastic", "Cubic", "Circ", "Bounce", "Back"];
const eases = ["easeIn", "easeOut", "easeInOut", null];

const out = [];
for (const line of fs.readFileSync(process.argv[2], "utf8").split("\n")) {
	if (!line.trim())
		continue;
	const [trans, ease, t, b, c, d] = line.trim().split(/\s+/).map(Number);
	if (trans === 0) {
		out.push(String(c * t / d + b)); // the plugin leaves linear to its host
		continue;
	}
	const name = eases[ease] === null ? null : eases[ease] + transitions[trans];
	const fn = name === null ? undefined : jQuery.easing[name];
	out.push(fn ? String(fn(null, t, b, c, d)) : "-");
}
process.stdout.write(out.join("\n") + "\n");
