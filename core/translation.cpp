/* Translation and TranslationServer: the locale table and rule, the message
 * map, and the server's scans over the translations it holds. */
#include "core/translation.h"

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "core/os/os.h"

/* The locale codes the engine accepts: a language of two or three letters,
 * alone or with "_" and a country. */
static const char *locale_list[] = {
	"aa", "aa_DJ", "aa_ER", "aa_ET", "af", "af_ZA", "agr_PE", "ak_GH", "am_ET", "an_ES", "anp_IN",
	"ar", "ar_AE", "ar_BH", "ar_DZ", "ar_EG", "ar_IN", "ar_IQ", "ar_JO", "ar_KW", "ar_LB", "ar_LY",
	"ar_MA", "ar_OM", "ar_QA", "ar_SA", "ar_SD", "ar_SS", "ar_SY", "ar_TN", "ar_YE", "as_IN",
	"ast_ES", "ayc_PE", "ay_PE", "az_AZ", "be", "be_BY", "bem_ZM", "ber_DZ", "ber_MA", "bg", "bg_BG",
	"bhb_IN", "bho_IN", "bi_TV", "bn", "bn_BD", "bn_IN", "bo", "bo_CN", "bo_IN", "br_FR", "brx_IN",
	"bs_BA", "byn_ER", "ca", "ca_AD", "ca_ES", "ca_FR", "ca_IT", "ce_RU", "chr_US", "cmn_TW",
	"crh_UA", "csb_PL", "cs", "cs_CZ", "cv_RU", "cy_GB", "da", "da_DK", "de", "de_AT", "de_BE",
	"de_CH", "de_DE", "de_IT", "de_LU", "doi_IN", "dv_MV", "dz_BT", "el", "el_CY", "el_GR", "en",
	"en_AG", "en_AU", "en_BW", "en_CA", "en_DK", "en_GB", "en_HK", "en_IE", "en_IL", "en_IN", "en_NG",
	"en_NZ", "en_PH", "en_SG", "en_US", "en_ZA", "en_ZM", "en_ZW", "eo", "es", "es_AR", "es_BO",
	"es_CL", "es_CO", "es_CR", "es_CU", "es_DO", "es_EC", "es_ES", "es_GT", "es_HN", "es_MX", "es_NI",
	"es_PA", "es_PE", "es_PR", "es_PY", "es_SV", "es_US", "es_UY", "es_VE", "et", "et_EE", "eu",
	"eu_ES", "fa", "fa_IR", "ff_SN", "fi", "fi_FI", "fil_PH", "fo_FO", "fr", "fr_BE", "fr_CA",
	"fr_CH", "fr_FR", "fr_LU", "fur_IT", "fy_DE", "fy_NL", "ga", "ga_IE", "gd_GB", "gez_ER", "gez_ET",
	"gl_ES", "gu_IN", "gv_GB", "hak_TW", "ha_NG", "he", "he_IL", "hi", "hi_IN", "hne_IN", "hr",
	"hr_HR", "hsb_DE", "ht_HT", "hu", "hu_HU", "hus_MX", "hy_AM", "ia_FR", "id", "id_ID", "ig_NG",
	"ik_CA", "is", "is_IS", "it", "it_CH", "it_IT", "iu_CA", "ja", "ja_JP", "kab_DZ", "ka_GE",
	"kk_KZ", "kl_GL", "km_KH", "kn_IN", "kok_IN", "ko", "ko_KR", "ks_IN", "ku", "ku_TR", "kw_GB",
	"ky_KG", "lb_LU", "lg_UG", "li_BE", "li_NL", "lij_IT", "ln_CD", "lo_LA", "lt", "lt_LT", "lv",
	"lv_LV", "lzh_TW", "mag_IN", "mai_IN", "mg_MG", "mh_MH", "mhr_RU", "mi_NZ", "miq_NI", "mk",
	"mk_MK", "ml_IN", "mni_IN", "mn_MN", "mr_IN", "ms", "ms_MY", "mt", "mt_MT", "my_MM", "myv_RU",
	"nah_MX", "nan_TW", "nb", "nb_NO", "nds_DE", "nds_NL", "ne_NP", "nhn_MX", "niu_NU", "niu_NZ",
	"nl", "nl_AW", "nl_BE", "nl_NL", "nn", "nn_NO", "nr_ZA", "nso_ZA", "oc_FR", "om", "om_ET",
	"om_KE", "or_IN", "os_RU", "pa_IN", "pap", "pap_AN", "pap_AW", "pap_CW", "pa_PK", "pl", "pl_PL",
	"ps_AF", "pt", "pt_BR", "pt_PT", "quy_PE", "quz_PE", "raj_IN", "ro", "ro_RO", "ru", "ru_RU",
	"ru_UA", "rw_RW", "sa_IN", "sat_IN", "sc_IT", "sd_IN", "se_NO", "sgs_LT", "shs_CA", "sid_ET",
	"si_LK", "sk", "sk_SK", "sl", "sl_SI", "so", "so_DJ", "so_ET", "so_KE", "so_SO", "son_ML", "sq",
	"sq_AL", "sq_KV", "sq_MK", "sr", "sr_ME", "sr_RS", "ss_ZA", "st_ZA", "sv", "sv_FI", "sv_SE",
	"sw_KE", "sw_TZ", "szl_PL", "ta", "ta_IN", "ta_LK", "tcy_IN", "te_IN", "tg_TJ", "the_NP", "th",
	"th_TH", "ti", "ti_ER", "ti_ET", "tig_ER", "tk_TM", "tl_PH", "tn_ZA", "tr", "tr_CY", "tr_TR",
	"ts_ZA", "tt_RU", "ug_CN", "uk", "uk_UA", "unm_US", "ur", "ur_IN", "ur_PK", "uz", "uz_UZ",
	"ve_ZA", "vi", "vi_VN", "wa_BE", "wae_CH", "wal_ET", "wo_SN", "xh_ZA", "yi_US", "yo_NG", "yue_HK",
	"zh", "zh_CN", "zh_HK", "zh_SG", "zh_TW", "zu_ZA", nullptr
};

// Walked by get_all_locale_names until the null entry, so that entry must stay last and the
// included list must hold no null of its own.
static const char *locale_names[] = {
#include "core/locale_names.inc"
	nullptr
};

// An exact comparison with each entry in turn. Case counts, and the empty text matches nothing. A
// bare language passes only when it is listed itself: "az_AZ" is accepted, "az" is not.
static bool is_valid_locale(const String &p_locale) {
	for (int i = 0; locale_list[i]; i++) {
		if (p_locale == locale_list[i])
			return true;
	}
	return false;
}

/* The language of a locale: the text before its first "_" (all of it without one). */
static String _language_of(const String &p_locale) {
	int sep = p_locale.find("_");
	return sep == -1 ? p_locale : p_locale.substr(0, sep);
}

/* The locale rule: the code with "-" read as "_" when it is listed,
 * otherwise its language, which the caller checks. */
static String _listed_or_trimmed(const String &p_locale) {
	// "pt-BR" becomes "pt_BR", which is listed and returned whole. "de_DE.UTF-8" becomes
	// "de_DE.UTF_8", which is not listed, so the text before the first "_", "de", is returned.
	// "xx_YY" gives "xx", which both callers then refuse.
	String univ_locale = p_locale.replace("-", "_");
	if (is_valid_locale(univ_locale))
		return univ_locale;
	return _language_of(univ_locale);
}

/* ----------------------------------------------------------- translation */

void Translation::set_locale(const String &p_locale) {
	String trimmed_locale = _listed_or_trimmed(p_locale);
	// Checked before the first assignment, so a refused locale leaves locale, locale_name and
	// language as they were and still in agreement.
	ERR_FAIL_COND(!is_valid_locale(trimmed_locale));
	locale = trimmed_locale;
	// locale_name and language are derived from locale and must change with it: the server's _scan
	// picks translations by these two and does not look at locale.
	locale_name = locale;
	language = _language_of(locale);
}

void Translation::add_message(const StringName &p_src_text, const StringName &p_xlated_text) {
	// A message already in the map gets the new translation in place of the old one.
	message_map[p_src_text] = p_xlated_text;
}

// A message that is not in the map and one stored with an empty translation give the same empty
// name; _scan and tool_translate take both as "not translated here".
StringName Translation::get_message(const StringName &p_src_text) const {
	const Map<StringName, StringName>::Element *E = message_map.find(p_src_text);
	if (!E)
		return StringName();
	return E->get();
}

void Translation::erase_message(const StringName &p_src_text) {
	message_map.erase(p_src_text);
}

// Adds to r_messages without clearing it. The order is the map's: StringName's < compares entry
// addresses, so do not expect an alphabetical list.
void Translation::get_message_list(List<StringName> *r_messages) const {
	for (const Map<StringName, StringName>::Element *E = message_map.front(); E; E = E->next())
		r_messages->push_back(E->key());
}

DVector<String> Translation::_get_message_list() const {
	DVector<String> list;
	list.resize(message_map.size());
	int i = 0;
	for (const Map<StringName, StringName>::Element *E = message_map.front(); E; E = E->next())
		list.set(i++, E->key());
	return list;
}

// The array holds source and translation in turn: { "Yes", "Ja", "No", "Nein" } adds two messages,
// at i = 0 and i = 2. An odd count is refused before anything is added. Messages already in the
// map stay unless a pair replaces them.
void Translation::_set_messages(const DVector<String> &p_messages) {
	int msg_count = p_messages.size();
	ERR_FAIL_COND(msg_count%2);

	DVector<String>::Read r = p_messages.read();
	for (int i = 0; i < msg_count; i += 2)
		add_message(r[i], r[i + 1]);
}

// The inverse of _set_messages: two slots for each message, the source directly before its
// translation. A change to this layout has to be made in both methods.
DVector<String> Translation::_get_messages() const {
	DVector<String> messages;
	messages.resize(message_map.size() * 2);
	int i = 0;
	for (const Map<StringName, StringName>::Element *E = message_map.front(); E; E = E->next()) {
		messages.set(i++, E->key());
		messages.set(i++, E->get());
	}
	return messages;
}

void Translation::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("xl", "Translation");
}

void Translation::_bind_methods() {
	ObjectTypeDB::bind_method("set_locale", &Translation::set_locale);
	ObjectTypeDB::bind_method("get_locale", &Translation::get_locale);
	ObjectTypeDB::bind_method("add_message", &Translation::add_message);
	ObjectTypeDB::bind_method("get_message", &Translation::get_message);
	ObjectTypeDB::bind_method("erase_message", &Translation::erase_message);
	// Scripts get the array version under this name; the C++ method of the same name fills a List
	// instead.
	ObjectTypeDB::bind_method("get_message_list", &Translation::_get_message_list);
	ObjectTypeDB::bind_method("get_message_count", &Translation::get_message_count);
	ObjectTypeDB::bind_method("_set_messages", &Translation::_set_messages);
	ObjectTypeDB::bind_method("_get_messages", &Translation::_get_messages);
	// The property reaches its setter and getter by name, so both have to be bound above under
	// exactly these names. Its usage flags cover storage and network only, which keeps it out of
	// the editor's inspector.
	ObjectTypeDB::add_property("Translation", PropertyInfo(Variant::STRING_ARRAY, "messages", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_messages", "_get_messages");
	ObjectTypeDB::add_property("Translation", PropertyInfo(Variant::STRING, "locale"), "set_locale", "get_locale");
}

/* ---------------------------------------------------- translation server */

TranslationServer *TranslationServer::singleton = nullptr;

bool TranslationServer::is_valid_locale(const String &p_locale) {
	// The "::" picks the function at the top of the file; without it this method would call itself
	// without end.
	return ::is_valid_locale(p_locale);
}

Vector<String> TranslationServer::get_all_locales() const {
	Vector<String> locales;
	for (int i = 0; locale_list[i]; i++)
		locales.push_back(locale_list[i]);
	return locales;
}

Vector<String> TranslationServer::get_all_locale_names() const {
	Vector<String> names;
	// The names are decoded as UTF-8, unlike the locale codes above, which are plain ASCII.
	for (int i = 0; locale_names[i]; i++)
		names.push_back(String::utf8(locale_names[i]));
	return names;
}

void TranslationServer::setup() {
	// A non-empty test locale in the project settings takes the place of the system's. One made
	// only of spaces counts as unset.
	String test = String(GLOBAL_DEF("locale/test", "")).strip_edges();
	if (test != "")
		set_locale(test);
	else {
		String system = OS::get_singleton() ? OS::get_singleton()->get_locale() : String("en");
		// "C" and "POSIX" (as in LANG=C.UTF-8, the usual setting of containers)
		// name no language: the untranslated default, not a locale to refuse.
		if (system == "C" || system == "POSIX")
			system = "en";
		set_locale(system);
	}
	// The fallback does not pass through the locale rule: it is kept as the settings spell it, and
	// only its language is derived, "en_GB" giving "en".
	fallback = GLOBAL_DEF("locale/fallback", "en");
	fallback_name = fallback;
	fallback_language = _language_of(fallback);
}

// Changes only what later scans look for: the translations held stay, and none are loaded.
// load_translations builds its setting names from locale, so the locale has to be set before it
// runs.
void TranslationServer::set_locale(const String &p_locale) {
	String trimmed_locale = _listed_or_trimmed(p_locale);
	ERR_FAIL_COND(!is_valid_locale(trimmed_locale));
	locale = trimmed_locale;
	locale_name = locale;
	language = _language_of(locale);
}

// With target "es_AR", language "es" and es_ES, es_AR and es held in that order, es_AR is asked
// first, then es_ES, then es. The first non-empty answer wins.
StringName TranslationServer::_scan(const StringName &p_message, const StringName &p_target, const StringName &p_language) const {
	// The translations of exactly the target locale first, in the order they
	// were added; then the other variants of its language, in that order.
	const int count = translations.size();
	// This pointer is good only while the list is unchanged, so nothing called in the loops may
	// add or remove a translation. The elements are used without a null check because
	// add_translation turns null references away.
	const Ref<Translation> *held = translations.ptr();
	bool variants = false;
	for (int i = 0; i < count; i++) {
		const Translation *t = held[i].ptr();
		if (t->get_locale_name() != p_target) {
			// Notes whether a second pass could find anything, so a miss without other variants
			// costs a single walk.
			variants = variants || t->get_language() == p_language;
			continue;
		}
		StringName answer = t->get_message(p_message);
		// An empty answer does not end the search: a later translation of the same locale may
		// still have the message.
		if (answer)
			return answer;
	}
	if (!variants)
		return StringName();
	for (int i = 0; i < count; i++) {
		const Translation *t = held[i].ptr();
		// Those of the target locale were all asked in the first pass.
		if (t->get_language() != p_language || t->get_locale_name() == p_target)
			continue;
		StringName answer = t->get_message(p_message);
		if (answer)
			return answer;
	}
	return StringName();
}

StringName TranslationServer::translate(const StringName &p_message) const {
	if (!enabled)
		return p_message;
	StringName answer = _scan(p_message, locale_name, language);
	// The fallback is tried only after the whole language of the current locale has failed. A
	// setting shorter than two characters, such as an empty one, switches it off.
	if (!answer && fallback.length() >= 2)
		answer = _scan(p_message, fallback_name, fallback_language);
	// An untranslated message comes back as itself, so callers can show the result without
	// checking it.
	return answer ? answer : p_message;
}

// Asks the tool translation alone: the enabled flag, the locale and the list of translations play
// no part.
StringName TranslationServer::tool_translate(const StringName &p_message) const {
	if (tool_translation.is_valid()) {
		StringName answer = tool_translation->get_message(p_message);
		if (answer)
			return answer;
	}
	return p_message;
}

// A null reference is allowed and makes tool_translate return its messages unchanged.
void TranslationServer::set_tool_translation(const Ref<Translation> &p_translation) {
	tool_translation = p_translation;
}

void TranslationServer::add_translation(const Ref<Translation> &p_translation) {
	if (p_translation.is_null())
		return;
	for (int i = 0; i < translations.size(); i++) {
		// Compares references, not contents: the same object is held once, while two translations
		// of one locale are both kept and asked in the order they were added.
		if (translations[i] == p_translation)
			return;
	}
	translations.push_back(p_translation);
}

void TranslationServer::remove_translation(const Ref<Translation> &p_translation) {
	for (int i = 0; i < translations.size(); i++) {
		if (translations[i] == p_translation) {
			translations.remove(i);
			// One match is enough, since add_translation never holds an object twice. A
			// translation that is not held is ignored without a report.
			return;
		}
	}
}

// The locale, the fallback and the tool translation are untouched.
void TranslationServer::clear() {
	translations.clear();
}

// False means that the setting does not exist; true does not promise that anything was loaded.
bool TranslationServer::_load_translations(const String &p_from) {
	Globals *globals = Globals::get_singleton();
	if (!globals || !globals->has(p_from))
		return false;
	DVector<String> paths = globals->get(p_from);
	for (int i = 0; i < paths.size(); i++) {
		RES res = ResourceLoader::load(paths[i], "", false);
		// The reference is null when loading failed or the resource is of another type; that path
		// is skipped and the rest still load.
		Ref<Translation> translation = res;
		if (translation.is_valid())
			add_translation(translation);
	}
	return true;
}

// For "pt_BR" this reads "locale/translations", then the same name with "_pt", then with "_pt_BR".
// The order matters, since _scan asks translations of equal rank in the order they were added.
void TranslationServer::load_translations() {
	_load_translations("locale/translations");
	String head = locale.substr(0, 2);
	_load_translations("locale/translations_" + head);
	// For a two-letter locale such as "en" both names are the same, and the list would be loaded a
	// second time.
	if (head != locale)
		_load_translations("locale/translations_" + locale);
}

void TranslationServer::_bind_methods() {
	ObjectTypeDB::bind_method("set_locale", &TranslationServer::set_locale);
	ObjectTypeDB::bind_method("get_locale", &TranslationServer::get_locale);
	ObjectTypeDB::bind_method("translate", &TranslationServer::translate);
	ObjectTypeDB::bind_method("add_translation", &TranslationServer::add_translation);
	ObjectTypeDB::bind_method("remove_translation", &TranslationServer::remove_translation);
	ObjectTypeDB::bind_method("clear", &TranslationServer::clear);
}

TranslationServer::TranslationServer() {
	// The server made last becomes the singleton.
	singleton = this;
}

TranslationServer::~TranslationServer() {
	// Cleared only by the server it points to, so destroying an earlier one leaves a later one in
	// place.
	if (singleton == this)
		singleton = nullptr;
}
