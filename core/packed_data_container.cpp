/* The packed form: at each offset either a container header (marker, count,
 * then a table of element offsets or of (hash, key offset, value offset)
 * entries sorted by unsigned hash) or a plain value in the binary encoding.
 * Readers check every word against the buffer before reading it. */
#include "core/packed_data_container.h"

#include "core/io/marshalls.h"
#include "core/math/real_to_int.h"
#include "core/object_type_db.h"

namespace {

/* The element count of a container header at p_ofs whose table lies wholly
 * inside the buffer; false for a plain value or a header that does not fit. */
bool container_at(const uint8_t *p_buf, int p_len, uint32_t p_ofs, uint32_t &r_type, uint32_t &r_count) {
	// The sum is taken in 64 bits: in 32 bits an offset of 0xFFFFFFFC plus 8 would wrap to 4 and
	// pass.
	if (p_len < 8 || (uint64_t)p_ofs + 8 > (uint64_t)p_len)
		return false;
	r_type = decode_uint32(p_buf + p_ofs);
	uint64_t entry;
	if (r_type == 0xFFFFFFFE)
		entry = 4;
	else if (r_type == 0xFFFFFFFF)
		entry = 12;
	else
		return false;
	r_count = decode_uint32(p_buf + p_ofs + 4);
	// entry is 64 bits wide, so the product cannot wrap: 0x40000000 entries of 4 bytes stay 2^32
	// instead of becoming 0. A table of three 4-byte entries at offset 0 needs 8 + 12 = 20 bytes.
	return (uint64_t)p_ofs + 8 + entry * r_count <= (uint64_t)p_len;
}

} // namespace

// On false r_word keeps the value the caller gave it; _type_at_ofs relies on this for its default.
bool PackedDataContainer::_read_word(uint32_t p_ofs, uint32_t &r_word) const {
	if (datalen < 4 || (uint64_t)p_ofs + 4 > (uint64_t)datalen)
		return false;
	DVector<uint8_t>::Read rd = data.read();
	r_word = decode_uint32(rd.ptr() + p_ofs);
	return true;
}

uint32_t PackedDataContainer::_type_at_ofs(uint32_t p_ofs) const {
	uint32_t type = Variant::NIL;
	_read_word(p_ofs, type);
	return type;
}

// Gives -1 for a plain value or a header that does not fit, which keeps them apart from an empty
// container's 0.
int PackedDataContainer::_size(uint32_t p_ofs) const {
	if (datalen <= 0)
		return -1;
	DVector<uint8_t>::Read rd = data.read();
	uint32_t type, count;
	if (!container_at(rd.ptr(), datalen, p_ofs, type, count))
		return -1;
	return count > (uint32_t)INT32_MAX ? -1 : (int)count;
}

// p_buf must be the start of an open read of data, since the bounds are checked against datalen.
// err is set on failure but never cleared here, so callers start it at false.
Variant PackedDataContainer::_get_at_ofs(uint32_t p_ofs, const uint8_t *p_buf, bool &err) const {
	if (datalen < 4 || (uint64_t)p_ofs + 4 > (uint64_t)datalen) {
		err = true;
		return Variant();
	}
	uint32_t type = decode_uint32(p_buf + p_ofs);
	if (type == TYPE_ARRAY || type == TYPE_DICT) {
		uint32_t t, count;
		if (!container_at(p_buf, datalen, p_ofs, t, count)) {
			err = true;
			return Variant();
		}
		// A nested container is not decoded: the caller gets a view made of a reference to this
		// object and an offset, and its elements are decoded when asked for.
		Ref<PackedDataContainerRef> pdcr = memnew(PackedDataContainerRef);
		Ref<PackedDataContainer> pdc = Ref<PackedDataContainer>(const_cast<PackedDataContainer *>(this));
		pdcr->from = pdc;
		pdcr->offset = p_ofs;
		return pdcr;
	}
	Variant v;
	// The length passed is what remains after p_ofs, not the whole buffer, so the decoder's limit
	// matches its start.
	Error rerr = decode_variant(v, p_buf + p_ofs, datalen - (int)p_ofs, nullptr);
	// err has to be set before the macro below, which returns from the method.
	if (rerr != OK)
		err = true;
	ERR_FAIL_COND_V(rerr != OK, Variant());
	return v;
}

Variant PackedDataContainer::_key_at_ofs(uint32_t p_ofs, const Variant &p_key, bool &err) const {
	if (datalen <= 0) {
		err = true;
		return Variant();
	}
	DVector<uint8_t>::Read rd = data.read();
	const uint8_t *r = rd.ptr();
	uint32_t type, count;
	if (!container_at(r, datalen, p_ofs, type, count)) {
		err = true;
		return Variant();
	}

	if (type == TYPE_ARRAY) {
		int64_t idx;
		if (p_key.get_type() == Variant::INT) {
			idx = (int)p_key;
		} else if (p_key.get_type() == Variant::REAL) {
			double d = p_key;
			// Converting a double outside the integer's range is undefined, so the range is tested
			// before the cast. The cast then drops the fraction: a key of 2.9 selects element 2.
			if (!real_fits_int32(d)) {
				err = true;
				return Variant();
			}
			idx = (int64_t)d;
		} else {
			err = true;
			return Variant();
		}
		if (idx < 0 || idx >= (int64_t)count) {
			err = true;
			return Variant();
		}
		// container_at has shown that the whole table lies in the buffer, so the index check above
		// is enough for this read. The offset found here is unchecked data until _get_at_ofs tests
		// it.
		uint32_t ofs = decode_uint32(r + p_ofs + 8 + 4 * idx);
		return _get_at_ofs(ofs, r, err);
	}

	// A dictionary: binary search for the first entry of the key's hash run,
	// then compare the full keys within the run.
	uint32_t hash = p_key.hash();
	if (count == 0) {
		err = true;
		return Variant();
	}
	const uint8_t *table = r + p_ofs + 8;
	// Finds the lowest index whose hash is not below the key's. With hashes 3, 7, 7, 9 and a key
	// hashing to 7, hi drops to 2 and then 1, lo rises to 1, and the run to compare is entries 1
	// and 2.
	uint32_t lo = 0, hi = count;
	while (lo < hi) {
		uint32_t mid = lo + (hi - lo) / 2;
		if (decode_uint32(table + mid * 12) < hash)
			lo = mid + 1;
		else
			hi = mid;
	}
	for (uint32_t i = lo; i < count && decode_uint32(table + i * 12) == hash; i++) {
		bool kerr = false;
		Variant key = _get_at_ofs(decode_uint32(table + i * 12 + 4), r, kerr);
		// A key that cannot be decoded fails the whole look-up; it is not skipped as a mismatch.
		if (kerr) {
			err = true;
			return Variant();
		}
		if (key == p_key)
			return _get_at_ofs(decode_uint32(table + i * 12 + 8), r, err);
	}
	// An absent key ends like damaged data, with nil and err set, so err is what tells it from a
	// stored nil.
	err = true;
	return Variant();
}

// Appends p_data to tmpdata and returns the offset where it starts. Failure returns 0, which is
// also the root's offset, so callers must test r_error. Once r_error is set, further calls append
// nothing.
uint32_t PackedDataContainer::_pack(const Variant &p_data, Vector<uint8_t> &tmpdata, Map<String, uint32_t> &string_cache, int p_depth, Error &r_error) {
	if (r_error != OK)
		return 0;
	switch (p_data.get_type()) {
		case Variant::STRING: {
			String s = p_data;
			// Equal strings, keys and values alike, are stored once; later ones return the first
			// one's offset.
			if (Map<String, uint32_t>::Element *E = string_cache.find(s))
				return E->get();
			// Recorded before the string is written: the shared case below encodes at this same
			// end of the buffer, so the two offsets agree.
			string_cache[s] = tmpdata.size();
		}
			[[fallthrough]];
		case Variant::NIL:
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
		case Variant::VECTOR2:
		case Variant::RECT2:
		case Variant::VECTOR3:
		case Variant::MATRIX32:
		case Variant::PLANE:
		case Variant::QUAT:
		case Variant::_AABB:
		case Variant::MATRIX3:
		case Variant::TRANSFORM:
		case Variant::IMAGE:
		case Variant::INPUT_EVENT:
		case Variant::RAW_ARRAY:
		case Variant::INT_ARRAY:
		case Variant::REAL_ARRAY:
		case Variant::STRING_ARRAY:
		case Variant::VECTOR2_ARRAY:
		case Variant::VECTOR3_ARRAY:
		case Variant::COLOR_ARRAY:
		case Variant::COLOR:
		case Variant::NODE_PATH: {
			uint32_t pos = tmpdata.size();
			int len = 0;
			// The first call, with no buffer, measures the encoding; the second writes it into the
			// space made for it.
			Error err = encode_variant(p_data, nullptr, len);
			if (err != OK) {
				r_error = err;
				return 0;
			}
			tmpdata.resize(tmpdata.size() + len);
			encode_variant(p_data, &tmpdata[pos], len);
			return pos;
		}
		case Variant::_RID:
		case Variant::OBJECT:
			// Handles and objects are stored as nil, so they read back as nil without an error.
			return _pack(Variant(), tmpdata, string_cache, p_depth, r_error);
		case Variant::DICTIONARY: {
			// The outermost container has depth 0, so MAX_NESTING_DEPTH levels are accepted. The
			// bound also stops the recursion on a container that holds itself.
			if (p_depth >= MAX_NESTING_DEPTH) {
				r_error = ERR_INVALID_DATA;
				return 0;
			}
			Dictionary d = p_data;
			uint32_t pos = tmpdata.size();
			int len = d.size();
			// Header and table are reserved before any child is packed, so the table stays
			// contiguous. Two entries take 8 + 24 = 32 bytes, and new child data is appended from
			// pos + 32.
			tmpdata.resize(tmpdata.size() + len * 12 + 8);
			encode_uint32(TYPE_DICT, &tmpdata[pos + 0]);
			encode_uint32(len, &tmpdata[pos + 4]);

			// Each entry as the dictionary holds it: a key that does not equal
			// itself (a NaN) would not be found again by a look-up.
			Vector<DictKey> sortk;
			sortk.resize(len);
			int idx = 0;
			d.for_each([&sortk, &idx](const Variant &p_key, const Variant &p_value) {
				DictKey &dk = sortk[idx++];
				dk.hash = p_key.hash();
				dk.key = p_key;
				dk.value = p_value;
				return true;
			});
			// The binary search in _key_at_ofs needs the entries in ascending order of unsigned
			// hash.
			sortk.sort();

			for (int i = 0; i < len; i++) {
				encode_uint32(sortk[i].hash, &tmpdata[pos + 8 + i * 12 + 0]);
				// The child is packed in a statement of its own, before the table slot's address
				// is taken: packing resizes tmpdata, which may move its storage. For the same
				// reason pos is an index, not a pointer.
				uint32_t ofs = _pack(sortk[i].key, tmpdata, string_cache, p_depth + 1, r_error);
				encode_uint32(ofs, &tmpdata[pos + 8 + i * 12 + 4]);
				ofs = _pack(sortk[i].value, tmpdata, string_cache, p_depth + 1, r_error);
				encode_uint32(ofs, &tmpdata[pos + 8 + i * 12 + 8]);
				// One test covers both calls, since packing the value does nothing after the key
				// has failed.
				if (r_error != OK)
					return 0;
			}
			return pos;
		}
		case Variant::ARRAY: {
			if (p_depth >= MAX_NESTING_DEPTH) {
				r_error = ERR_INVALID_DATA;
				return 0;
			}
			Array a = p_data;
			uint32_t pos = tmpdata.size();
			int len = a.size();
			tmpdata.resize(tmpdata.size() + len * 4 + 8);
			encode_uint32(TYPE_ARRAY, &tmpdata[pos + 0]);
			encode_uint32(len, &tmpdata[pos + 4]);
			for (int i = 0; i < len; i++) {
				uint32_t ofs = _pack(a[i], tmpdata, string_cache, p_depth + 1, r_error);
				if (r_error != OK)
					return 0;
				// Offsets count from the start of the buffer, not from this array, which lets
				// several tables point at one shared string.
				encode_uint32(ofs, &tmpdata[pos + 8 + i * 4]);
			}
			return pos;
		}
		default: {
		}
	}
	// Reached by any type without a case above.
	r_error = ERR_INVALID_DATA;
	return 0;
}

// Packs into a temporary buffer that starts empty, so the root lands at offset 0, where getvar,
// size and the iterators look for it. A failure returns before data is touched and leaves the
// earlier contents in place.
Error PackedDataContainer::pack(const Variant &p_data) {
	Vector<uint8_t> tmpdata;
	Map<String, uint32_t> string_cache;
	Error err = OK;
	_pack(p_data, tmpdata, string_cache, 0, err);
	ERR_EXPLAIN("The value nests deeper than the engine allows, or holds itself.");
	ERR_FAIL_COND_V(err != OK, ERR_INVALID_DATA);
	datalen = tmpdata.size();
	data.resize(tmpdata.size());
	if (datalen) {
		DVector<uint8_t>::Write w = data.write();
		memcpy(w.ptr(), tmpdata.ptr(), tmpdata.size());
	}
	return OK;
}

// Takes the bytes without examining them; the readers test offsets as they follow them. datalen
// must change together with data, as the bounds checks use it.
void PackedDataContainer::_set_data(const DVector<uint8_t> &p_data) {
	data = p_data;
	datalen = data.size();
}

DVector<uint8_t> PackedDataContainer::_get_data() const {
	return data;
}

Variant PackedDataContainer::getvar(const Variant &p_key, bool *r_valid) const {
	bool err = false;
	Variant ret = _key_at_ofs(0, p_key, err);
	if (r_valid)
		*r_valid = !err;
	return ret;
}

int PackedDataContainer::size() const {
	return _size(0);
}

// The position is kept in the iterator's single element: this sets it to 0 and _iter_next_ofs
// advances it. Returning false means there is nothing to visit, as for an empty container or a
// plain value.
Variant PackedDataContainer::_iter_init_ofs(const Array &p_iter, uint32_t p_offset) {
	Array ref = p_iter;
	int size = _size(p_offset);
	if (size <= 0 || ref.size() != 1)
		return false;
	ref[0] = 0;
	return true;
}

Variant PackedDataContainer::_iter_next_ofs(const Array &p_iter, uint32_t p_offset) {
	Array ref = p_iter;
	int size = _size(p_offset);
	if (ref.size() != 1)
		return false;
	int pos = ref[0];
	// A size of -1 fails this test for any position, so an unreadable container ends the loop too.
	if (pos < 0 || pos >= size)
		return false;
	pos += 1;
	ref[0] = pos;
	// With 3 elements the steps to 1 and 2 return true and the step to 3 returns false.
	return pos != size;
}

// Yields the element for an array but the key for a dictionary; the value is then fetched with
// getvar.
Variant PackedDataContainer::_iter_get_ofs(const Variant &p_iter, uint32_t p_offset) {
	int size = _size(p_offset);
	if (size < 0) {
		ERR_FAIL_V(Variant());
	}
	int pos = p_iter;
	if (pos < 0 || pos >= size)
		return Variant();

	DVector<uint8_t>::Read rd = data.read();
	const uint8_t *r = rd.ptr();
	// Needs no bounds check of its own: _size succeeded, so the header and table fit, and pos is
	// below the count.
	uint32_t type = decode_uint32(r + p_offset);
	bool err = false;
	if (type == TYPE_ARRAY) {
		uint32_t vpos = decode_uint32(r + p_offset + 8 + pos * 4);
		return _get_at_ofs(vpos, r, err);
	}
	// Skips the 8-byte header, the earlier entries and this entry's hash: for pos 1 the key's
	// offset is read at p_offset + 24.
	uint32_t vpos = decode_uint32(r + p_offset + 8 + pos * 12 + 4);
	return _get_at_ofs(vpos, r, err);
}

Variant PackedDataContainer::_iter_init(const Array &p_iter) {
	return _iter_init_ofs(p_iter, 0);
}

Variant PackedDataContainer::_iter_next(const Array &p_iter) {
	return _iter_next_ofs(p_iter, 0);
}

Variant PackedDataContainer::_iter_get(const Variant &p_iter) {
	return _iter_get_ofs(p_iter, 0);
}

void PackedDataContainer::_bind_methods() {
	ObjectTypeDB::bind_method("_set_data", &PackedDataContainer::_set_data);
	ObjectTypeDB::bind_method("_get_data", &PackedDataContainer::_get_data);
	ObjectTypeDB::bind_method("_iter_init", &PackedDataContainer::_iter_init);
	ObjectTypeDB::bind_method("_iter_get", &PackedDataContainer::_iter_get);
	ObjectTypeDB::bind_method("_iter_next", &PackedDataContainer::_iter_next);
	ObjectTypeDB::bind_method("pack", &PackedDataContainer::pack);
	ObjectTypeDB::bind_method("size", &PackedDataContainer::size);

	// Assigning the property goes through _set_data, which keeps datalen in step with the bytes.
	ObjectTypeDB::add_property("PackedDataContainer", PropertyInfo(Variant::RAW_ARRAY, "__data__"), "_set_data", "_get_data");
}

/* ---- views ---- */

Variant PackedDataContainerRef::_iter_init(const Array &p_iter) {
	// A view holds no data or size of its own: each call passes its offset to the container, which
	// checks the header again against its current buffer.
	return from->_iter_init_ofs(p_iter, offset);
}

Variant PackedDataContainerRef::_iter_next(const Array &p_iter) {
	return from->_iter_next_ofs(p_iter, offset);
}

Variant PackedDataContainerRef::_iter_get(const Variant &p_iter) {
	return from->_iter_get_ofs(p_iter, offset);
}

// Also false when the offset cannot be read, because _type_at_ofs then gives nil's type number.
bool PackedDataContainerRef::_is_dictionary() const {
	return from->_type_at_ofs(offset) == PackedDataContainer::TYPE_DICT;
}

int PackedDataContainerRef::size() const {
	return from->_size(offset);
}

Variant PackedDataContainerRef::getvar(const Variant &p_key, bool *r_valid) const {
	bool err = false;
	Variant ret = from->_key_at_ofs(offset, p_key, err);
	if (r_valid)
		*r_valid = !err;
	return ret;
}

void PackedDataContainerRef::_bind_methods() {
	ObjectTypeDB::bind_method("size", &PackedDataContainerRef::size);
	ObjectTypeDB::bind_method("_iter_init", &PackedDataContainerRef::_iter_init);
	ObjectTypeDB::bind_method("_iter_get", &PackedDataContainerRef::_iter_get);
	ObjectTypeDB::bind_method("_iter_next", &PackedDataContainerRef::_iter_next);
	ObjectTypeDB::bind_method("_is_dictionary", &PackedDataContainerRef::_is_dictionary);
}
